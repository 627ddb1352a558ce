#pragma once
#include <cstdint>

#include "qv/core/api.h"
#include "qv/core/cfuncs.h"
#include "qv/core/value.h"

class QV_Win;

// What an application provides to the plug-in adapter.
class QV_Apptpl {
public:
    int32_t width;   // editor size in pixels, set by build
    int32_t height;

    QV_API QV_Apptpl();

    virtual QV_status build() = 0;
    virtual QV_status attach(QV_Win* window) = 0;
    virtual QV_status detach() = 0;
    virtual QV_status destroy() = 0;
    virtual int usesChunks();
    virtual QV_value saveChunk();
    virtual void loadChunk(QV_value block);

protected:
    // Applications are deleted through their own type.
    ~QV_Apptpl() = default;
};
