// The options dialog, the About box and the directory chooser, run from
// the plug-in's resource script by winlite with a scripted user.
#include "host/import_io.h"
#include "host/kv_toolkit.h"
#include "plugin/common/options.h"
#include "plugin/convert/options_file.h"
#include "plugin/frame/dialogs.h"
#include "plugin/frame/plugin_state.h"
#include "plugin/frame/resources/resource.h"
#include "tests/support/run_harness.h"
#include "toolkit/host_control.h"
#include "winlite/winlite_control.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

const char kOptions[] = "Lightwave Geometry Import Plug-In";
const char kAbout[] = "About the Lightwave Geometry Import Plug-In";
const char kChooser[] = "Choose Directory";
const char kWarning[] = "Warning";
const char kMissing[] = "Directory Does Not Exist";
const char kAngle[] = "Smoothing Angle";

const char kWarningText[] =
    "By disabling this option you may find that the texture maps may not appear correctly on the "
    "imported Lightwace model(s).\n\nThis problem will only occur if an object references two or "
    "more materials, each of which uses its own texture projection method.\n\nRe-enable this "
    "option to prevent this problem from occurring.";

std::string text_of(HWND dialog, int id) {
  char text[1024];
  GetDlgItemTextA(dialog, id, text, sizeof text);
  return text;
}

std::string directory_option() {
  return lw_newtek_root_directory ? lw_newtek_root_directory : "(null)";
}

bool is_directory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string question(const std::string& path) {
  return "Newtek directory '" + path +
         "' does not exist.\n\nDo you want to create this directory or cancel?";
}

class Dialogs : public ::testing::Test {
protected:
  void SetUp() override {
    Kl_Host_Reset();
    harness::restore_default_options();
    winlite::reset();
    std::string error;
    ASSERT_TRUE(winlite::load_resource_script(
        std::string(LW_SOURCE_DIR) + "/plugin/frame/resources/imp_lw.rc", &error))
        << error;
    dir = harness::temp_dir("dialogs");
    Import_IO_Copy_String(&plugin_directory, dir.c_str());
    host = winlite::create_host_window(100, 50, 800, 600);
    parent_hwnd = host;
  }
  void TearDown() override {
    std::string faults;
    for (const std::string& f : winlite::faults())
      faults += f + "\n";
    EXPECT_EQ(faults, "");
    EXPECT_EQ(winlite::actions_left(), 0u);
    parent_hwnd = nullptr;
  }

  std::string ini() { return harness::read_file(dir + "imp_lw.ini"); }

  void expect_centred_on_host(HWND window) {
    RECT h = winlite::window_rect(host), w = winlite::window_rect(window);
    EXPECT_NEAR((w.left + w.right) / 2, (h.left + h.right) / 2, 1);
    EXPECT_NEAR((w.top + w.bottom) / 2, (h.top + h.bottom) / 2, 1);
  }

  std::string dir;
  HWND host = nullptr;
};

// A control as the dialog tables describe it.
struct Row {
  int id;
  const char* kind; // frame, text, centred, edit, button, default, check, list, combo
  const char* text;
  bool visible;
};

std::string kind_of(const winlite::ControlTemplate& c) {
  uint32_t type = c.style & 0xF;
  if (c.kind == "button")
    return winlite::is_check_box(c) ? "check"
           : type == 7              ? "frame"
           : type == 1              ? "default"
                                    : "button";
  if (c.kind == "static")
    return (c.style & 0x3) == 1 ? "centred" : "text";
  if (c.kind == "listbox")
    return "list";
  if (c.kind == "combobox")
    return "combo";
  return c.kind;
}

void expect_dialog(const char* name, const char* caption, int font_size, const char* font, int cx,
                   int cy, const std::vector<Row>& rows) {
  SCOPED_TRACE(name);
  const winlite::DialogTemplate* d = winlite::find_dialog_template(name);
  ASSERT_NE(d, nullptr);
  EXPECT_EQ(d->caption, caption);
  EXPECT_EQ(d->font_size, font_size);
  EXPECT_EQ(d->font, font);
  EXPECT_EQ(d->cx, cx);
  EXPECT_EQ(d->cy, cy);
  ASSERT_EQ(d->controls.size(), rows.size());
  for (size_t i = 0; i < rows.size(); ++i) {
    const winlite::ControlTemplate& c = d->controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + " \"" + rows[i].text + "\"");
    EXPECT_EQ(c.id, rows[i].id);
    EXPECT_EQ(kind_of(c), rows[i].kind);
    const std::string kind = rows[i].kind;
    if (kind != "edit" && kind != "list" && kind != "combo") {
      EXPECT_EQ(c.text, rows[i].text);
    }
    // Hidden controls also lie outside the window.
    if (!rows[i].visible) {
      EXPECT_GE(c.x, cx);
    }
  }
}

TEST_F(Dialogs, ResourceScriptHoldsTheThreeDialogs) {
  expect_dialog(
      "OptionsDialog", kOptions, 8, "Helv", 203, 239,
      {{-1, "frame", "", true},
       {-1, "centred",
        "This geometry utility imports Lightwave binary object files (.lw) and Lightwave ASCII "
        "scene files (.scn).",
        true},
       {-1, "text", "Path to Content Directory:", true},
       {108, "edit", "", true},
       {109, "button", "&Browse", true},
       {100, "check", "Compute vertex smoothing normals", true},
       {-1, "text", "angle =", true},
       {103, "edit", "", true},
       {110, "check", "Do not import keyframe animation data", true},
       {106, "check", "Break apart object by surface name(s)", true},
       {-1, "text", "(** enable this option for proper texture mapping **)", true},
       {107, "check", "Make surface names (material names) unique", false},
       {101, "check", "Report statistics about the geometry file", true},
       {105, "check", "Output parsing information to file 'debuglw.txt'", true},
       {102, "check", "Print warning messages", true},
       {-1, "text", "NOTE: The software can read in any Amiga IFF", true},
       {-1, "text", "texture image, but the file extension must be renamed to", true},
       {-1, "text", "\".iff\". See the online help for more conversion information.", true},
       {1, "default", "&OK", true},
       {2, "button", "&Cancel", true},
       {200, "button", "&Help", false},
       {201, "button", "&About...", true}});
  const winlite::DialogTemplate* options = winlite::find_dialog_template("OptionsDialog");
  ASSERT_NE(options, nullptr);
  EXPECT_TRUE(options->controls[3].style & 0x0800) << "the directory edit is read-only";
  EXPECT_FALSE(options->controls[7].style & 0x0800) << "the angle edit can be typed in";

  expect_dialog("AboutBox", kAbout, 8, "HELV", 206, 119,
                {{-1, "frame", "", true},
                 {-1, "centred", "Lightwave Geometry Import Filter", true},
                 {-1, "centred", "Version 3.0", true},
                 {1, "default", "&OK", true},
                 {200, "button", "&Help", true}});

  expect_dialog("SelectDirDialogNT", "Select Destination Directory for Bitmap Textures", 8, "Helv",
                304, 187,
                {{-1, "text", "Please select the Newtek content directory.", true},
                 {-1, "text", "&Path:", true},
                 {1088, "edit", "This is a test", true},
                 {-1, "text", "&Directories", true},
                 {1121, "list", "", true},
                 {1091, "text", "Dri&ves:", true},
                 {1137, "combo", "", true},
                 {1, "default", "OK", true},
                 {2, "button", "Cancel", true},
                 {1037, "button", "Net&work...", true},
                 {200, "button", "Help", false},
                 {1038, "button", "Help", false},
                 {1040, "check", "&Read Only", false},
                 {1090, "text", "File &Name:", false},
                 {1152, "edit", "", false},
                 {1120, "list", "", false},
                 {1089, "text", "File &Type:", false},
                 {1136, "combo", "", false}});
  EXPECT_EQ(winlite::find_dialog_template("SelectDirDialogNT")->controls[2].text, "This is a test");
}

TEST_F(Dialogs, OpeningShowsTheOptionsCentredOnTheHost) {
  lw_print_warnings = 1;
  lw_explode_obj_by_surf_name = 0;
  lw_smoothing_angle = 30.25f;
  winlite::inspect(kOptions, [&](HWND d) {
    expect_centred_on_host(d);
    EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), "c:\\");
    EXPECT_EQ(text_of(d, IDC_SMOOTHING_ANGLE), "30.25");
    const std::pair<int, UINT> boxes[] = {
        {IDC_COMPUTE_NORMALS, BST_CHECKED},      {IDC_PRINT_STATISTICS, BST_CHECKED},
        {IDC_PRINT_WARNINGS, BST_CHECKED},       {IDC_OUTPUT_DEBUG_INFO, BST_UNCHECKED},
        {IDC_EXPLODE_BY_SURFACE, BST_UNCHECKED}, {IDC_UNIQUE_SURFACE_NAMES, BST_CHECKED},
        {IDC_KEYFRAME0_ONLY, BST_UNCHECKED}};
    for (auto [id, state] : boxes)
      EXPECT_EQ(IsDlgButtonChecked(d, id), state) << "box " << id;
  });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
}

TEST_F(Dialogs, NullDirectoryLeavesTheEditAsTheTemplateHasIt) {
  Kv_Free_Memory(lw_newtek_root_directory);
  lw_newtek_root_directory = nullptr;
  winlite::inspect(kOptions, [](HWND d) { EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), ""); });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
}

TEST_F(Dialogs, CheckBoxesFlipTheirOptionsAtOnceAndCancelKeepsThemUnsaved) {
  ASSERT_TRUE(SaveImportConvertOptions_Lightwave(&(dir + "imp_lw.ini")[0]));
  const std::string saved = ini();
  struct Box {
    int id;
    int16_t* option;
  };
  const Box boxes[] = {{IDC_COMPUTE_NORMALS, &lw_compute_normals},
                       {IDC_PRINT_STATISTICS, &lw_print_statistics_var},
                       {IDC_PRINT_WARNINGS, &lw_print_warnings},
                       {IDC_OUTPUT_DEBUG_INFO, &lw_output_debug_info},
                       {IDC_KEYFRAME0_ONLY, &lw_import_keyframe0_only},
                       {IDC_UNIQUE_SURFACE_NAMES, &lw_make_surfnames_unique}};
  for (const Box& box : boxes) {
    int16_t before = *box.option;
    // The surface-names box is hidden: only a program can press it.
    if (box.id == IDC_UNIQUE_SURFACE_NAMES)
      winlite::send_command(kOptions, box.id);
    else
      winlite::click(kOptions, box.id);
    winlite::inspect(kOptions, [box, before](HWND d) {
      EXPECT_EQ(*box.option, before ? 0 : 1) << "box " << box.id;
      EXPECT_EQ(IsDlgButtonChecked(d, box.id), *box.option ? BST_CHECKED : BST_UNCHECKED);
    });
  }
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  EXPECT_EQ(lw_compute_normals, 0);
  EXPECT_EQ(lw_print_warnings, 1);
  EXPECT_EQ(lw_make_surfnames_unique, 0);
  EXPECT_EQ(ini(), saved);
  EXPECT_TRUE(winlite::message_boxes().empty());
}

TEST_F(Dialogs, UncheckingBreakApartWarnsOnceCheckingAgainDoesNot) {
  winlite::click(kOptions, IDC_EXPLODE_BY_SURFACE);
  winlite::answer(kWarning, IDOK);
  winlite::inspect(kOptions, [](HWND d) {
    EXPECT_EQ(lw_explode_obj_by_surf_name, 0);
    EXPECT_EQ(IsDlgButtonChecked(d, IDC_EXPLODE_BY_SURFACE), BST_UNCHECKED);
  });
  winlite::click(kOptions, IDC_EXPLODE_BY_SURFACE);
  winlite::inspect(kOptions, [](HWND) { EXPECT_EQ(lw_explode_obj_by_surf_name, 1); });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  ASSERT_EQ(winlite::message_boxes().size(), 1u);
  EXPECT_EQ(winlite::message_boxes()[0].caption, kWarning);
  EXPECT_EQ(winlite::message_boxes()[0].text, kWarningText);
  EXPECT_EQ(winlite::message_boxes()[0].type, static_cast<UINT>(MB_OK));
}

TEST_F(Dialogs, OkKeepsTheDialogOpenUntilTheAngleIsValidThenSaves) {
  for (const char* bad : {"abc", "181", "-1", "12x", ""}) {
    winlite::type(kOptions, IDC_SMOOTHING_ANGLE, bad);
    winlite::click(kOptions, IDOK);
    winlite::answer(kAngle, IDOK);
  }
  winlite::inspect(kOptions, [this](HWND) {
    EXPECT_EQ(lw_smoothing_angle, 89.5f);
    EXPECT_EQ(ini(), "");
  });
  winlite::click(kOptions, IDC_COMPUTE_NORMALS);
  winlite::type(kOptions, IDC_SMOOTHING_ANGLE, " 180 ");
  winlite::click(kOptions, IDOK);
  EXPECT_EQ(lw_show_options_dialog(), 1);
  EXPECT_EQ(lw_smoothing_angle, 180.0f);
  ASSERT_EQ(winlite::message_boxes().size(), 5u);
  EXPECT_EQ(winlite::message_boxes()[0].text,
            "The smoothing angle must be a number from 0 to 180 degrees.");
  EXPECT_EQ(ini(), "# Default options for the Lightwave geometry import converter.\n"
                   "# !! Do not modify this file. It is written by the converter.\n"
                   "[Preferences]\n"
                   "compute_normals = 0\n"
                   "make_surface_names_unique = 1\n"
                   "import_keyframe0_only = 0\n"
                   "print_statistics = 1\n"
                   "print_warnings = 0\n"
                   "smoothing_angle = 180\n"
                   "output_debug_info = 0\n"
                   "explode_obj_by_surf_names = 1\n"
                   "newtek_root_directory = \"c:\\\"\n");
}

TEST_F(Dialogs, HelpOpensTheMainTopicFromBothDialogs) {
  HWND options = nullptr;
  winlite::send_command(kOptions, IDC_HELP_TOPIC); // the button is hidden
  winlite::inspect(kOptions, [&](HWND d) { options = d; });
  winlite::click(kOptions, IDC_ABOUT);
  winlite::inspect(kAbout, [&](HWND d) {
    expect_centred_on_host(d);
    EXPECT_FALSE(winlite::window_enabled(options)) << "the About box is modal to the options";
  });
  winlite::click(kAbout, IDC_HELP_TOPIC);
  winlite::click(kAbout, IDOK);
  winlite::inspect(kOptions, [&](HWND) {
    EXPECT_TRUE(winlite::window_enabled(options));
    EXPECT_FALSE(winlite::window_enabled(host));
  });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  EXPECT_TRUE(winlite::window_enabled(host));
  ASSERT_EQ(winlite::help_requests().size(), 2u);
  for (const winlite::HelpRecord& help : winlite::help_requests()) {
    EXPECT_EQ(help.file, dir + "imp_lw.hlp");
    EXPECT_EQ(help.topic, "main");
  }
}

TEST_F(Dialogs, AboutBoxClosesOnlyWithOk) {
  winlite::send_command(kAbout, IDCANCEL);
  winlite::inspect(kAbout, [](HWND) {});
  winlite::click(kAbout, IDOK);
  auto run = harness::entry({harness::null("show_about_dialog")}, {false, false, false, nullptr});
  EXPECT_EQ(run.result, 0);
}

TEST_F(Dialogs, WithoutItsResourcesTheDialogCannotBeShown) {
  std::string empty = harness::write_file(dir + "empty.rc", "// no dialogs\n");
  std::string error;
  ASSERT_TRUE(winlite::load_resource_script(empty, &error)) << error;
  auto run = harness::entry({harness::null("show_options_dialog")});
  EXPECT_EQ(run.result, -1);
}

TEST_F(Dialogs, BrowseOpensTheCommonSaveDialogAsADirectoryChooser) {
  winlite::click(kOptions, IDC_BROWSE);
  winlite::inspect(kChooser, [this](HWND c) {
    expect_centred_on_host(c);
    EXPECT_EQ(text_of(c, IDC_PATH), "c:\\");
    const winlite::FileDialogRecord& r = winlite::last_file_dialog();
    EXPECT_TRUE(r.owner_is_dialog);
    EXPECT_EQ(r.instance, static_cast<HINSTANCE>(hDLLinstance));
    EXPECT_EQ(r.filter, (std::vector<std::string>{"All Files (*.*)", "*.*"}));
    EXPECT_EQ(r.filter_index, 1u);
    EXPECT_EQ(r.max_file, 16384u);
    EXPECT_EQ(r.max_file_title, 300u);
    EXPECT_EQ(r.initial_dir, "c:\\");
    EXPECT_EQ(r.title, kChooser);
    EXPECT_EQ(r.flags, 0x200064u);
    EXPECT_TRUE(r.has_hook);
    EXPECT_EQ(r.template_name, "SelectDirDialogNT");
  });
  winlite::click(kChooser, IDCANCEL);
  winlite::inspect(kOptions, [](HWND d) { EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), "c:\\"); });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  EXPECT_EQ(winlite::file_dialogs_shown(), 1);
}

TEST_F(Dialogs, ChooserStartsFromTheDirectoryOption) {
  struct Case {
    const char* directory; // null: no directory
    const char* working;   // KL_WORKING_DIR, null: unset
    const char* initial;
    const char* option_after; // the option once Browse began
  };
  const Case cases[] = {
      {"c:\\", nullptr, "c:\\", "c:\\"},
      {nullptr, nullptr, "c:\\", "c:\\"},
      {"d:\\lw\\", "/data", "d:\\lw\\", "d:\\lw\\"},
      {"/lw/content\\", nullptr, "/lw/content", "/lw/content\\"},
      {"\\lw", "/data", "\\lw", "\\lw"},
      {"models", "/data/wd", "/data/wd\\models", "models"},
      {"models\\", "/data/wd/", "/data/wd/models", "models\\"},
      {"models", "c:\\wd\\", "c:\\wd\\models", "models"},
      {"models", nullptr, "models", "models"},
      {"models", "", "models", "models"},
      {"", "/data/wd", "/data/wd", ""},
      {"", nullptr, "\\", ""},
      {"", "", "\\", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.directory ? c.directory : "(null)") + " in " +
                 (c.working ? c.working : "(unset)"));
    Kv_Free_Memory(lw_newtek_root_directory);
    lw_newtek_root_directory = nullptr;
    if (c.directory)
      Import_IO_Copy_String(&lw_newtek_root_directory, c.directory);
    Kl_Host_Set_Environment("KL_WORKING_DIR", c.working);
    winlite::click(kOptions, IDC_BROWSE);
    winlite::click(kChooser, IDCANCEL);
    winlite::click(kOptions, IDCANCEL);
    EXPECT_EQ(lw_show_options_dialog(), 0);
    EXPECT_EQ(winlite::last_file_dialog().initial_dir, c.initial);
    EXPECT_EQ(directory_option(), c.option_after);
  }
}

TEST_F(Dialogs, SelectionChangesTakeTheDirectoryAtOnceAndOkShowsIt) {
  const std::string first = harness::temp_dir("dialogs_first");
  const std::string second = harness::temp_dir("dialogs_second");
  winlite::click(kOptions, IDC_BROWSE);
  winlite::open_directory(kChooser, first);
  winlite::inspect(kChooser, [&](HWND) { EXPECT_EQ(directory_option(), first); });
  winlite::click(kChooser, IDCANCEL);
  // Cancel keeps the selection in the option, but the dialog's field stays.
  winlite::inspect(kOptions, [&](HWND d) {
    EXPECT_EQ(directory_option(), first);
    EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), "c:\\");
  });
  winlite::click(kOptions, IDC_BROWSE);
  winlite::open_directory(kChooser, second);
  winlite::click(kChooser, IDOK);
  winlite::inspect(kOptions, [&](HWND d) { EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), second); });
  winlite::click(kOptions, IDOK);
  EXPECT_EQ(lw_show_options_dialog(), 1);
  EXPECT_EQ(directory_option(), second);
  EXPECT_NE(ini().find("newtek_root_directory = \"" + second + "\"\n"), std::string::npos);
  EXPECT_TRUE(winlite::message_boxes().empty()) << "an existing directory needs no question";
}

TEST_F(Dialogs, MissingDirectoryIsCreatedOnlyWhenTheUserConfirms) {
  const std::string base = harness::temp_dir("dialogs_content");
  const std::string wanted = base + "new";
  winlite::click(kOptions, IDC_BROWSE);
  winlite::open_directory(kChooser, base);
  winlite::type(kChooser, IDC_PATH, wanted);
  winlite::click(kChooser, IDOK);
  winlite::answer(kMissing, IDCANCEL);
  winlite::inspect(kChooser, [&](HWND) {
    EXPECT_FALSE(is_directory(wanted));
    EXPECT_EQ(directory_option(), base) << "the last selected path";
  });
  winlite::click(kChooser, IDOK);
  winlite::answer(kMissing, IDOK);
  winlite::inspect(kOptions, [&](HWND d) { EXPECT_EQ(text_of(d, IDC_CONTENT_DIRECTORY), wanted); });
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  EXPECT_TRUE(is_directory(wanted));
  EXPECT_EQ(directory_option(), wanted);
  ASSERT_EQ(winlite::message_boxes().size(), 2u);
  for (const winlite::MessageBoxRecord& box : winlite::message_boxes()) {
    EXPECT_EQ(box.caption, kMissing);
    EXPECT_EQ(box.text, question(wanted));
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  }
}

TEST_F(Dialogs, RelativePathIsTakenInsideTheDirectoryAndMadeByThePortableRules) {
  // The directory option without a separator at its end: "\" joins them,
  // and the new directory is made where that path leads on this system.
  std::string base = harness::temp_dir("dialogs_relative");
  base.pop_back();
  Import_IO_Copy_String(&lw_newtek_root_directory, base.c_str());
  winlite::click(kOptions, IDC_BROWSE);
  winlite::type(kChooser, IDC_PATH, "Textures");
  winlite::click(kChooser, IDOK);
  winlite::answer(kMissing, IDOK);
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  EXPECT_EQ(directory_option(), base + "\\Textures");
  EXPECT_TRUE(is_directory(base + "/Textures"));
}

TEST_F(Dialogs, DotDotIsReplacedByTheCurrentDirectory) {
  const std::string current = harness::temp_dir("dialogs_current") + "here";
  winlite::click(kOptions, IDC_BROWSE);
  winlite::open_directory(kChooser, current);
  winlite::type(kChooser, IDC_PATH, "..\\elsewhere");
  winlite::click(kChooser, IDOK);
  winlite::answer(kMissing, IDCANCEL);
  winlite::click(kChooser, IDCANCEL);
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  ASSERT_EQ(winlite::message_boxes().size(), 1u);
  EXPECT_EQ(winlite::message_boxes()[0].text, question(current + "\\"));
}

TEST_F(Dialogs, PathLongerThanItsBufferIsRefusedNotCut) {
  const std::string longer = "/" + std::string(299, 'p');
  winlite::click(kOptions, IDC_BROWSE);
  winlite::type(kChooser, IDC_PATH, longer);
  winlite::click(kChooser, IDOK);
  winlite::answer(kChooser, IDOK);
  winlite::inspect(kChooser, [](HWND) { EXPECT_EQ(directory_option(), "c:\\"); });
  winlite::click(kChooser, IDCANCEL);
  winlite::click(kOptions, IDCANCEL);
  EXPECT_EQ(lw_show_options_dialog(), 0);
  ASSERT_EQ(winlite::message_boxes().size(), 1u);
  EXPECT_EQ(winlite::message_boxes()[0].text, "The directory path is too long.");
}

} // namespace
