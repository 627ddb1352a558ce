/*
 * Lists the command language's classes as constant data. findClass in qv/core/command.cpp scans it
 * from the top for a command's head word; QV_vcommand then takes the factory from row 0 of the
 * option table found, and findOption reads the options from row 1 on.
 */
#include "qv/core/classes.h"

#include "qv/core/object.h"
#include "qv/dsp/buffer.h"
#include "qv/dsp/copy.h"
#include "qv/dsp/effect.h"
#include "qv/dsp/filters.h"
#include "qv/dsp/oper.h"
#include "qv/dsp/fourier.h"
#include "qv/dsp/soundpipe.h"

// The null name must stay last, as it ends the scan. A null table gives findClass the same result
// as an unknown name, so a command headed "QV_Gener" returns QV_ERROR_COMMAND_NOT_FOUND.
const QV_class QV[] = {
    {"QV_Object", QV_Object_options},
    {"QV_Soundpipe", QV_Soundpipe_options},
    {"QV_Buffer", QV_Buffer_options},
    {"QV_Effect", QV_Effect_options},
    {"QV_Effect_Zero", QV_Effect_Zero_options},
    {"QV_Effect_Hipass", QV_Effect_Hipass_options},
    {"QV_Effect_Lopass", QV_Effect_Lopass_options},
    {"QV_Effect_Freqmul", nullptr},
    {"QV_Effect_Nefreqmul", nullptr},
    {"QV_Effect_Gtzero", nullptr},
    {"QV_Effect_Ltzero", nullptr},
    {"QV_Effect_Bapass", QV_Effect_Bapass_options},
    {"QV_Effect_Ampdet", nullptr},
    {"QV_Effect_Copy", QV_Effect_Copy_options},
    {"QV_Effect_Oper", QV_Effect_Oper_options},
    {"QV_Effect_Koef", QV_Effect_Koef_options},
    {"QV_Effect_Dist", nullptr},
    {"QV_Effect_Deline", nullptr},
    {"QV_Effect_Oversam", nullptr},
    {"QV_Effect_Shift", nullptr},
    {"QV_Effect_Nshift", nullptr},
    {"QV_Fourier_Transform", QV_Fourier_Transform_options},
    {"QV_Fourier_Noisegate", nullptr},
    {"QV_Gener", nullptr},
    {"QV_Gener_White", nullptr},
    {"QV_Gener_Exp", nullptr},
    {"QV_Wid", nullptr},
    {"QV_Wid_Pic", nullptr},
    {"QV_Wid_Butt", nullptr},
    {"QV_Wid_Knob", nullptr},
    {"QV_Wid_Pal", nullptr},
    {"QV_Wid_Text", nullptr},
    {nullptr, nullptr},
};
