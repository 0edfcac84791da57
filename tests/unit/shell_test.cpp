// Start-up, the dialog's initialisation, the system menu and its About box,
// the minimized painting and the Help command, on the headless backend.
#include <cstring>

#include "app/main_dialog.h"
#include "app/vornex_sample_app.h"
#include "console_fixture.h"
#include "platform/dialog_backend.h"
#include "res/resource.h"

namespace {

// Drives the application and its main dialog through the headless backend, checking the ordered
// list of platform calls each step records. The steps are start-up and its failure, the dialog's
// initialisation with pieces missing, system commands that open the About box, painting while
// minimized, the drag icon, and the Help, OK and Cancel commands. Each test resets the backend or
// works on the fixture's dialog, and modalDriver stands in for the user while a dialog is modal.
// kInitDialogCalls is the sequence a fully successful WM_INITDIALOG records, reused by several
// tests.
const std::vector<std::string> kInitDialogCalls = {
    "CoInitializeEx(null, 0x2)",
    "GetSystemMenu(0)",
    "LoadString(101)",
    "AppendMenu(0x800, 0x0, \"\")",
    "AppendMenu(0x0, 0x10, \"關於 Vornex_Sample(&A)...\")",
    "SendMessage(WM_SETICON, 1, icon 128)",
    "SendMessage(WM_SETICON, 0, icon 128)",
};

// Takes the first list by value, appends the second and returns it, so nested calls build an
// expected sequence without changing kInitDialogCalls.
std::vector<std::string> Concat(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

TEST(Startup, InitInstanceRunsTheDialogAndReturnsFalse) {
    // Clears the recorded calls and settings left by earlier tests.
    headless::Reset();
    const int exitCode = AfxWinMain(nullptr, "C:\\Tools\\Vornex_Sample.exe");
    EXPECT_EQ(exitCode, 0);
    EXPECT_EQ(theApp.m_appName, "Vornex_Sample");
    // Start-up sets up the common controls, runs the dialog modally and tears it down, with the
    // initialisation calls between CreateDialog and DestroyWindow.
    EXPECT_EQ(headless::Calls(),
              Concat(Concat({"InitCommonControlsEx(8, 0xFF)", "CWinApp::InitInstance", "AfxEnableControlContainer",
                             "SetRegistryKey", "LoadIcon(128)", "DoModal(102)", "CreateDialog(102)"},
                            kInitDialogCalls),
                     {"DestroyWindow(102)", "CWinApp::ExitInstance"}));
    // The registry key is checked by length, then byte for byte.
    EXPECT_EQ(theApp.m_registryKey.size(), 31u);
    EXPECT_EQ(theApp.m_registryKey,
              "\xA5\xBB\xBE\xF7 AppWizard \xA9\xD2\xB2\xA3\xA5\xCD\xAA\xBA\xC0\xB3\xA5\xCE\xB5\x7B\xA6\xA1");
    EXPECT_TRUE(headless::MessageBoxes().empty());
    // Once the modal dialog has ended, the application no longer points at it as its main window.
    EXPECT_EQ(theApp.m_pMainWnd, nullptr);
}

TEST(Startup, ADialogThatCannotBeCreatedEndsTheProgramSilently) {
    headless::Reset();
    // Making IDD_MAIN fail to create stops the trace at the failed CreateDialog: no
    // initialisation, no DestroyWindow and no message box.
    headless::Settings().failingTemplates = {IDD_MAIN};
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(
        headless::Calls(),
        (std::vector<std::string>{"InitCommonControlsEx(8, 0xFF)", "CWinApp::InitInstance", "AfxEnableControlContainer",
                                  "SetRegistryKey", "LoadIcon(128)", "DoModal(102)", "CreateDialog(102) failed"}));
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

TEST(Startup, TheMainDialogIsTheMainWindowWhileItRuns) {
    headless::Reset();
    CWnd* mainWindow = nullptr;
    // Runs while the dialog is modal, so it sees state that exists only during DoModal, then ends
    // the dialog with OK.
    headless::Settings().modalDriver = [&](CDialog& dialog) {
        mainWindow = theApp.m_pMainWnd;
        EXPECT_EQ(mainWindow, &dialog);
        EXPECT_EQ(headless::Caption(dialog), "Vornex_Sample");
        EXPECT_EQ(headless::Controls(dialog).size(), 32u);
        dialog.SendMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
    };
    EXPECT_FALSE(theApp.InitInstance());
    // A null here would mean the driver never ran.
    EXPECT_NE(mainWindow, nullptr);
}

struct InitCase {
    const char* name;
    HRESULT apartment;
    bool hasMenu;
    // An inner empty optional stands for a string that cannot be loaded, an inner empty string for
    // one that loads with no text.
    std::optional<std::optional<std::string>> aboutString;  // unset: the resource
    BOOL result;
    // The calls expected after CreateDialog; aboutEntry and icons say whether the system menu
    // entry and both icons should then exist.
    std::vector<std::string> calls;
    bool aboutEntry;
    bool icons;
};

TEST(InitDialog, AddsTheAboutEntryAndIconsUnlessSomethingIsMissing) {
    // Each case changes one input from full success. S_FALSE still counts as success, and a
    // failing, negative HRESULT stops right after CoInitializeEx with no menu, no icons and a
    // FALSE result. A missing system menu or a missing or empty string only drops the About entry;
    // the icons are still set.
    const InitCase cases[] = {
        {"all there", S_OK, true, std::nullopt, TRUE, kInitDialogCalls, true, true},
        {"already in an apartment", S_FALSE, true, std::nullopt, TRUE, kInitDialogCalls, true, true},
        {"apartment fails",
         static_cast<HRESULT>(-2147467259),
         true,
         std::nullopt,
         FALSE,
         {"CoInitializeEx(null, 0x2)"},
         false,
         false},
        {"no system menu",
         S_OK,
         false,
         std::nullopt,
         TRUE,
         {"CoInitializeEx(null, 0x2)", "GetSystemMenu(0)", "SendMessage(WM_SETICON, 1, icon 128)",
          "SendMessage(WM_SETICON, 0, icon 128)"},
         false,
         true},
        {"string missing",
         S_OK,
         true,
         std::optional<std::string>(),
         TRUE,
         {"CoInitializeEx(null, 0x2)", "GetSystemMenu(0)", "LoadString(101)", "SendMessage(WM_SETICON, 1, icon 128)",
          "SendMessage(WM_SETICON, 0, icon 128)"},
         false,
         true},
        {"string empty",
         S_OK,
         true,
         std::optional<std::string>(""),
         TRUE,
         {"CoInitializeEx(null, 0x2)", "GetSystemMenu(0)", "LoadString(101)", "SendMessage(WM_SETICON, 1, icon 128)",
          "SendMessage(WM_SETICON, 0, icon 128)"},
         false,
         true},
    };
    for (const InitCase& c : cases) {
        SCOPED_TRACE(c.name);
        headless::Reset();
        headless::Settings().coInitializeResult = c.apartment;
        headless::Settings().hasSystemMenu = c.hasMenu;
        // Only cases that set aboutString override the table entry for IDS_ABOUT_MENU before the
        // dialog is created.
        if (c.aboutString) headless::Settings().strings[IDS_ABOUT_MENU] = *c.aboutString;
        CVornex_SampleDlg dialog;
        // Cleared after construction so the expected list starts at CreateDialog.
        headless::Calls().clear();
        ASSERT_TRUE(headless::Create(dialog));
        EXPECT_EQ(headless::Calls(), Concat({"CreateDialog(102)"}, c.calls));
        const auto menu = headless::SystemMenu(dialog);
        if (c.aboutEntry) {
            ASSERT_EQ(menu.size(), 2u);
            EXPECT_EQ(menu[0].flags, MF_SEPARATOR);
            EXPECT_EQ(menu[1].flags, MF_STRING);
            EXPECT_EQ(menu[1].id, static_cast<UINT>(ID_SYS_ABOUT));
            EXPECT_EQ(menu[1].text, "關於 Vornex_Sample(&A)...");
        } else {
            EXPECT_TRUE(menu.empty());
        }
        // The big (true) and small (false) icons must both be icon 128 when set, and 0 otherwise.
        EXPECT_EQ(headless::IconResource(headless::Icon(dialog, true)), c.icons ? IDI_APP_ICON : 0);
        EXPECT_EQ(headless::IconResource(headless::Icon(dialog, false)), c.icons ? IDI_APP_ICON : 0);
        // Sending WM_INITDIALOG again returns the case's result, FALSE only when the apartment
        // failed.
        EXPECT_EQ(dialog.WindowProc(WM_INITDIALOG, 0, 0), c.result);
        // Destroyed inside the loop so each case starts with no window.
        headless::Destroy(dialog);
    }
}

TEST_F(ConsoleTest, SystemCommandsOpenTheAboutBoxOnlyInItsRange) {
    struct Case {
        UINT id;
        bool opensAbout;
    };
    // Only bits 4 to 15 of the id matter: 0x10, 0x1F, 0x00010013 and 0xFFFF0015 all give 0x10
    // there and open the box, while 0x20, 0x0F, 0xF060 and 0xF010 do not and go to DefWindowProc
    // unchanged.
    const Case cases[] = {{0x0010, true},  {0x001F, true},  {0x00010013, true}, {0xFFFF0015, true},
                          {0x0020, false}, {0x000F, false}, {0xF060, false},    {0xF010, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        headless::Calls().clear();
        int opened = 0;
        // Plays the user in the About box: it checks the box's template, caption and owner, and
        // that the main dialog is disabled while it runs, then closes it with OK.
        headless::Settings().modalDriver = [&](CDialog& about) {
            ++opened;
            EXPECT_EQ(about.TemplateId(), static_cast<UINT>(IDD_ABOUT));
            EXPECT_EQ(headless::Caption(about), "關於 Vornex_Sample");
            EXPECT_EQ(headless::OwnerOf(about), dialog.m_hWnd);
            EXPECT_FALSE(headless::IsEnabled(dialog));
            about.SendMessage(WM_COMMAND, MakeWParam(IDOK, BN_CLICKED), 0);
        };
        // The lParam has no meaning here; the DefWindowProc trace must show it passed through
        // unchanged.
        dialog.WindowProc(WM_SYSCOMMAND, c.id, 0x00120034);
        EXPECT_EQ(opened, c.opensAbout ? 1 : 0);
        // The main dialog is enabled again after the box closes, and stays enabled when none
        // opened.
        EXPECT_TRUE(headless::IsEnabled(dialog));
        if (!c.opensAbout) {
            char expected[64];
            // 0x112 is WM_SYSCOMMAND as the trace prints it, with the id in hexadecimal without
            // leading zeros.
            std::snprintf(expected, sizeof expected, "DefWindowProc(0x112, 0x%X, 0x120034)", c.id);
            EXPECT_EQ(headless::Calls(), std::vector<std::string>{expected});
        }
    }
}

TEST_F(ConsoleTest, TheAboutBoxOpensAgainAndAgain) {
    int opened = 0;
    headless::Settings().modalDriver = [&](CDialog& about) {
        ++opened;
        const auto& controls = headless::Controls(about);
        ASSERT_EQ(controls.size(), 4u);
        EXPECT_EQ(controls[1].text, "Vornex_Sample 1.0 版");
        EXPECT_EQ(controls[3].text, "確定");
        // Closes with OK on odd openings and Cancel on even ones, so both ways out leave the box
        // able to open again.
        about.SendMessage(WM_COMMAND, MakeWParam(opened % 2 ? IDOK : IDCANCEL, BN_CLICKED), 0);
    };
    // Three openings in a row, each a fresh modal About box.
    for (int i = 0; i < 3; ++i) dialog.WindowProc(WM_SYSCOMMAND, ID_SYS_ABOUT, 0);
    EXPECT_EQ(opened, 3);
}

TEST_F(ConsoleTest, AMinimizedDialogDrawsItsIconInTheMiddle) {
    struct Case {
        CRect client;
        const char* draw;
    };
    // Positions match (client width - 32 + 1) / 2, and likewise for the height, truncated toward
    // zero: 36 gives 2, 37 gives 3, an empty rectangle gives -15, and the 100 by 40 rectangle at
    // 10,20 gives 34,4, since only its size counts.
    const Case cases[] = {{{0, 0, 0, 0}, "DrawIcon(paint dc, -15, -15, icon 128)"},
                          {{0, 0, 36, 36}, "DrawIcon(paint dc, 2, 2, icon 128)"},
                          {{0, 0, 37, 37}, "DrawIcon(paint dc, 3, 3, icon 128)"},
                          {{10, 20, 110, 60}, "DrawIcon(paint dc, 34, 4, icon 128)"}};
    // IsIconic reports true for every case.
    headless::Settings().iconic = true;
    for (const Case& c : cases) {
        headless::Calls().clear();
        headless::Settings().clientRect = c.client;
        dialog.WindowProc(WM_PAINT, 0, 0);
        // Erasing the icon background, reading the two metrics and the client rectangle all happen
        // between BeginPaint and EndPaint, in this order.
        EXPECT_EQ(headless::Calls(),
                  (std::vector<std::string>{"IsIconic", "BeginPaint", "SendMessage(WM_ICONERASEBKGND, paint dc, 0x0)",
                                            "GetSystemMetrics(11)", "GetSystemMetrics(12)", "GetClientRect", c.draw,
                                            "EndPaint"}));
    }
}

TEST_F(ConsoleTest, ANormalDialogPaintsAsAnyDialog) {
    dialog.WindowProc(WM_PAINT, 0, 0);
    // 0xF is WM_PAINT, handed to the default procedure untouched when the dialog is not minimized.
    EXPECT_EQ(headless::Calls(), (std::vector<std::string>{"IsIconic", "DefWindowProc(0xF, 0x0, 0x0)"}));
}

TEST_F(ConsoleTest, DraggingTheMinimizedDialogShowsItsIcon) {
    // The handler's result is taken as a cursor handle and must be the application icon.
    const auto cursor = reinterpret_cast<HCURSOR>(dialog.WindowProc(WM_QUERYDRAGICON, 0, 0));
    EXPECT_EQ(headless::IconResource(cursor), IDI_APP_ICON);
}

TEST_F(ConsoleTest, TheHelpCommandReachesTheApplication) {
    // ID_HELP reaches the application's OnHelp, and nothing is shown.
    dialog.WindowProc(WM_COMMAND, MakeWParam(ID_HELP, 0), 0);
    EXPECT_EQ(headless::Calls(), std::vector<std::string>{"CWinApp::OnHelp"});
    EXPECT_TRUE(headless::MessageBoxes().empty());
}

// OK or Cancel ends the running dialog with its result, whatever came
// before it: nothing, a field set, or a click answered by a message box.
TEST_F(ConsoleTest, OkAndCancelEndTheDialog) {
    // name labels the trace, run acts on the running dialog before the closing command, and boxes
    // lists the (text, caption) message boxes that action must produce.
    struct Prelude {
        const char* name;
        void (*run)(CDialog& running);
        std::vector<Box> boxes;
    };
    // The third prelude clicks IDC_INITIALIZE, which against a freshly reset simulator shows one
    // success box.
    const Prelude preludes[] = {
        {"nothing", [](CDialog&) {}, {}},
        {"a field set", [](CDialog& running) { headless::Type(running, IDC_REG_ADDR, "20"); }, {}},
        {"a click with its message box",
         [](CDialog& running) { headless::Click(running, IDC_INITIALIZE); },
         {{"Initialization Success", "Success"}}},
    };
    for (const Prelude& prelude : preludes) {
        for (int command : {IDOK, IDCANCEL}) {
            SCOPED_TRACE(std::string(prelude.name) + (command == IDOK ? ", then OK" : ", then Cancel"));
            // The backend and the simulator both start fresh for every prelude and command, the
            // simulator with its smallest flash.
            headless::Reset();
            sim::Reset(sim::kSmallestFlashBytes);
            CVornex_SampleDlg main;
            headless::Settings().modalDriver = [&](CDialog& running) {
                prelude.run(running);
                running.SendMessage(WM_COMMAND, MakeWParam(static_cast<UINT>(command), BN_CLICKED), 0);
                // Ended by the command itself, not by DoModal's Cancel for a
                // dialog its driver leaves running.
                EXPECT_TRUE(DialogBackend::Ended(running));
            };
            // DoModal returns the command that ended it, and the window is gone afterwards.
            EXPECT_EQ(main.DoModal(), command);
            EXPECT_EQ(main.m_hWnd, nullptr);
            std::vector<Box> boxes;
            // Keeps only the text and caption of each message box so they compare with the
            // prelude's list.
            for (const auto& box : headless::MessageBoxes()) boxes.emplace_back(box.text, box.caption);
            EXPECT_EQ(boxes, prelude.boxes);
        }
    }
}

// A dialog whose event table breaks the platform's rules: a window message
// and a click bound to handlers of shapes their macros never write.
class CMisfitDlg : public CDialog {
public:
    // Built on the About template so it has a real window to receive messages.
    CMisfitDlg() : CDialog(IDD_ABOUT) {}
    void OnNothing() {}

    DECLARE_MESSAGE_MAP()
};

// The control id the click entry below is bound to.
constexpr UINT kMisfitButton = 42;

// The casts to AFX_PMSG let both entries compile whatever OnNothing's shape, so only the checks at
// dispatch can catch the mismatch.
BEGIN_MESSAGE_MAP(CMisfitDlg, CDialog){WM_SYSCOMMAND, 0, 0, AfxSig_vv, static_cast<AFX_PMSG>(&CMisfitDlg::OnNothing)},
    {WM_COMMAND, BN_CLICKED, kMisfitButton, AfxSig_vwl, static_cast<AFX_PMSG>(&CMisfitDlg::OnNothing)},
    END_MESSAGE_MAP()

    // The platform's preconditions stop the program where asserts are on (the
    // Debug build of the sanitizer preset) instead of calling through a bad cast
    // or attaching one object to two windows.
    TEST(PlatformDeathTest, BrokenPreconditionsStopTheProgram) {
#ifdef NDEBUG
    // With NDEBUG the asserts are compiled out, and none of these actions would stop the program.
    GTEST_SKIP() << "asserts are off in this build";
#endif
    struct Breach {
        const char* name;
        void (*act)(CMisfitDlg&);
    };
    const Breach breaches[] = {
        {"a dialog object given a second window", [](CMisfitDlg& dialog) { headless::Create(dialog); }},
        {"a window message handler of the wrong shape",
         [](CMisfitDlg& dialog) { dialog.WindowProc(WM_SYSCOMMAND, 0x10, 0); }},
        {"a click handler of the wrong shape",
         [](CMisfitDlg& dialog) { dialog.WindowProc(WM_COMMAND, MakeWParam(kMisfitButton, BN_CLICKED), 0); }},
    };
    ::testing::FLAGS_gtest_death_test_style = "threadsafe";
    // The threadsafe style set above runs each death check in a freshly started copy of the test
    // program.
    for (const Breach& breach : breaches) {
        SCOPED_TRACE(breach.name);
        headless::Reset();
        CMisfitDlg dialog;
        // The dialog has a window from here on, so the first breach's Create gives it a second
        // one.
        ASSERT_TRUE(headless::Create(dialog));
        // Passes when the child dies with a message containing Assertion.
        EXPECT_DEATH(breach.act(dialog), "Assertion");
        // Runs in the parent, where the breach never happened, so the window is destroyed
        // normally.
        headless::Destroy(dialog);
    }
}

}  // namespace
