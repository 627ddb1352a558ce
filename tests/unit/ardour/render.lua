-- Renders two seconds of a sine tone through one plug-in in a new Ardour session, on the
-- "None (Dummy)" backend, and exports the master bus as WAV.
--   ardour7-lua render.lua SESSION_DIR TYPE PLUGIN HERTZ OUT_DIR
-- TYPE is LV2 (PLUGIN a URI) or LXVST (PLUGIN the plug-in's name, after the VST scanner).
local session_dir, kind, plugin, hertz, out_dir = arg[1], arg[2], arg[3], tonumber(arg[4]), arg[5]
assert(session_dir and kind and plugin and hertz and out_dir, "usage: render.lua SESSION TYPE PLUGIN HERTZ OUT")

local backend = AudioEngine:set_backend("None (Dummy)", "", "")
assert(backend, "no dummy backend")
backend:set_device_name("Silence")
AudioEngine:start(false)

local rate = 48000
local s = create_session(session_dir, "render", rate)
assert(s, "cannot create the session")
local track = s:new_audio_track(1, 2, nil, 1, "Tone", ARDOUR.PresentationInfo.max_order,
                                ARDOUR.TrackMode.Normal, true):front()

local generator = ARDOUR.LuaAPI.new_luaproc(s, "SinGen")
assert(not generator:isnil(), "no SinGen")
ARDOUR.LuaAPI.set_processor_param(generator, 0, hertz)
ARDOUR.LuaAPI.set_processor_param(generator, 1, -6)
track:add_processor_by_index(generator, 0, nil, true)

local types = { LV2 = ARDOUR.PluginType.LV2, LXVST = ARDOUR.PluginType.LXVST }
local effect = ARDOUR.LuaAPI.new_plugin(s, plugin, types[kind], "")
assert(not effect:isnil(), "no plug-in " .. plugin)
track:add_processor_by_index(effect, 1, nil, true)

local export = s:simple_export()
export:set_name("render")
export:set_folder(out_dir)
export:set_range(0, rate * 2)
-- The "WAV @ session-rate" preset Ardour ships.
assert(export:set_preset("75969a1c-3133-4694-864b-a1fa50e43348"), "no WAV preset")
assert(export:check_outputs(), "nothing to export")
assert(export:run_export(), "the export failed")
close_session()
print("rendered")
