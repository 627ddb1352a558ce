// The plug-in entry point. A host that maps the product's executable as a plug-in calls
// it before the image is ready to run, so this file is compiled like the self-start and
// does nothing else before it.
#include "qv/core/api.h"
#include "vst2/aeffect.h"
#include "plugin/main_vst.h"
#if defined(_WIN32)
#include "plugin/win32/selfstart.h"
#endif

extern "C" QV_API AEffect* VSTPluginMain(audioMasterCallback audioMaster)
{
#if defined(_WIN32)
    if (!QV_selfstart()) return nullptr;
#endif
    return QV_create_effect(audioMaster);
}

// Exported as _MAIN for hosts that look for that name.
extern "C" QV_API AEffect* _MAIN(audioMasterCallback audioMaster)
{
    return VSTPluginMain(audioMaster);
}
