#pragma once
// The product: a third-order Butterworth high-pass with one cutoff knob and one on/off
// button in a skinned editor. Everything is done through framework commands.
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qv/core/apptpl.h"
#include "qv/core/object.h"
#include "qv/core/value.h"
#include "qv/gfx/dlg/file.h"

class QV_Wid;
class QV_Soundpipe;
class QV_Buffer;

class QV_Application : public QV_Apptpl {
public:
    // A value the application shows and the host or a preset may set. Its kind is one of
    // QV_KIND_INT, QV_KIND_REAL or QV_KIND_BOOL.
    //
    // Two paths meet only in the published bits. The editor's thread owns the QV_value
    // part: widgets store into it and call changed, and follow copies the published bits
    // into it. Any thread may publish (the host's setParameter among them), and the audio
    // thread hands the published bits to the filters at the start of a block.
    class Param : public QV_value {
    public:
        typedef char StateText[10];

        const char* name = "";
        // The text for a nonzero value, then the text for zero; a parameter that is not
        // two-state uses the first as its unit label.
        const StateText* stateTexts = yesNo;
        QV_Wid* widget = nullptr;
        int32_t minimum = 0;  // integer parameters only
        int32_t maximum = 0;
        // The kind the parameter keeps whatever a widget stores, fixed by the build, so
        // that other threads never read the kind field.
        int32_t type = QV_KIND_EMPTY;
        std::atomic<int32_t> published{0};
        int32_t shown = 0;  // the bits the widgets show (editor thread)

        static const StateText yesNo[2];

        // An edit on the editor's thread (a widget, a preset, the build) left its value:
        // published, shown and reported to the edit listener.
        void changed(void* context) override;
        // Each writes at most size − 1 characters and a terminating zero.
        virtual void nameText(char* text, size_t size);
        virtual void valueText(char* text, size_t size);
        virtual void labelText(char* text, size_t size);
        // The widgets follow the value (editor thread).
        virtual void show(QV_Application&) {}
        // The graph follows the published bits (audio thread, no allocation, no lock).
        virtual void run(QV_Application&, int32_t) {}

        int32_t bits() const { return published.load(std::memory_order_acquire); }
        const char* onText() const { return stateTexts[0]; }
        const char* offText() const { return stateTexts[1]; }
    };

    class StateParam : public Param {
    public:
        void show(QV_Application& app) override;
        void run(QV_Application& app, int32_t bits) override;
    };
    class FrequencyParam : public Param {
    public:
        void show(QV_Application& app) override;
        void run(QV_Application& app, int32_t bits) override;
    };
    class SaveParam : public Param {
    public:
        void changed(void* context) override;
    };
    class LoadParam : public Param {
    public:
        void changed(void* context) override;
    };

    // Who hears of the edits made in the editor: the plug-in's host. Calls come on the
    // editor's thread; an edit is a begin, any number of published values, an end.
    class EditListener {
    public:
        virtual void editBegun(int32_t index) = 0;
        virtual void edited(int32_t index) = 0;
        virtual void editEnded(int32_t index) = 0;

    protected:
        ~EditListener() = default;
    };

    static constexpr int32_t inputCount = 1;
    static constexpr int32_t outputCount = 2;

    // Object slots.
    enum {
        PIPE,
        BUF_I,
        BUF_O,
        LPF_BUFFER,
        SPARE_1,
        SPARE_2,
        HIPASS,
        BAPASS,
        OUTPUT_COPY,
        INPUT_COPY,
        OBJECT_SLOTS
    };
    // Widget slots, in the order of the layout.
    enum {
        BACKGROUND,
        FRAME_LT, FRAME_MT, FRAME_RT, FRAME_LM, FRAME_RM, FRAME_LB, FRAME_MB, FRAME_RB,
        BANNER,
        TITLE,
        CONTROL_LT, CONTROL_MT, CONTROL_RT, CONTROL_LM, CONTROL_MM, CONTROL_RM, CONTROL_LB,
        CONTROL_MB, CONTROL_RB,
        LOAD_BUTTON,
        SAVE_BUTTON,
        ONOFF_BUTTON,
        FILTER_LABEL,
        CUTOFF_LABEL,
        KNOB,
        VALUE_TEXT,
        WIDGET_SLOTS
    };

    int32_t blockLength = 0;  // most frames one run of the pipe processes
    int32_t sampleRate = 0;   // Hz, as the host last announced it
    QV_Object* objects[OBJECT_SLOTS] = {};
    QV_Wid* widgets[WIDGET_SLOTS] = {};
    QV_Win* window = nullptr;  // while the editor is attached
    EditListener* listener = nullptr;
    QV_Dlg_File dialog;
    StateParam state;
    FrequencyParam frequency;
    SaveParam save;
    LoadParam load;
    // The cutoff readout the value text shows; each application has its own, because the
    // text widget keeps it by pointer.
    char readout[16] = {};

    QV_Application();
    QV_Application(const QV_Application&) = delete;
    QV_Application& operator=(const QV_Application&) = delete;
    virtual ~QV_Application() = default;

    QV_status build() override;
    QV_status attach(QV_Win* window) override;
    QV_status detach() override;
    QV_status destroy() override;

    QV_Soundpipe* pipe() const;
    QV_Buffer* buffer(int slot) const;

    // The two parameters a host and a preset file see, by index; null outside 0..1.
    Param* hostParam(int32_t index);
    // The index of a parameter the host sees, or -1.
    int32_t hostIndex(const Param& param);
    // What a parameter's changed is called with after a host or a preset stored a value:
    // the -dat of its widget when that is exactly a knob or a button, else the application.
    void* contextOf(const Param& param);
    // The range of a real parameter: its knob's minimum and maximum.
    void realRange(const Param& param, float* mn, float* mx) const;
    // A real parameter's value as the filters and the knob may take it: finite and inside
    // the knob's range, whatever was stored.
    float usableReal(const Param& param, float value) const;
    float usableReal(const Param& param) const { return usableReal(param, param.value.f); }
    // The cutoff in hertz the filters run at for a knob value: it grows with the square of
    // the knob's travel through its range.
    float cutoffOf(float knobValue) const;
    // Its inverse: the knob value whose cutoff is hertz, clamped to the knob's range.
    float knobOf(double hertz) const;

    // Any thread, real-time safe: the parameter takes the value's bits; the graph follows at
    // the start of the next block, the editor at its next tick.
    void publish(Param& param, int32_t bits);
    // Audio thread, at the start of a block: the graph takes what was published since.
    void takeSettings();
    // Editor thread: the widgets show what was published since.
    void follow();

    // An edit gesture on a host parameter, for the listener (editor thread).
    void beginEdit(const Param& param);
    void endEdit(const Param& param);

    // The preset operations behind the load and save parameters.
    void loadPreset();
    void savePreset();
    // The file part of both: the message of the first failure, or null.
    const char* readPresetFile(const char* path);
    const char* writePresetFile(const char* path);

private:
    std::atomic<uint32_t> settingsVersion_{1};
    uint32_t takenVersion_ = 0;  // audio thread

    void setControlButton(int slot, int32_t value);
    void releaseMouse();
};
