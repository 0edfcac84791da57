/*
 * Sets up the main dialog's window behavior. The constructor loads the application icon, and the
 * event table routes each button to its handler. OnInitDialog adds the About entry to the system
 * menu and sets the icons. OnSysCommand, OnPaint and OnQueryDragIcon then share m_hAppIcon for the
 * About box, the minimized window and its drag cursor.
 */
#include "app/main_dialog.h"

#include "app/about_dialog.h"
#include "res/resource.h"

CVornex_SampleDlg::CVornex_SampleDlg() : CDialog(IDD_MAIN) {
    // The icon is loaded once here so that every later use shares the same handle.
    m_hAppIcon = platform::LoadIcon(AfxGetResourceHandle(), IDI_APP_ICON);
}

CVornex_SampleDlg::~CVornex_SampleDlg() = default;

// Each ON_BN_CLICKED ties a control id from res/resource.h to its handler; a button left out of
// this table has no handler.
BEGIN_MESSAGE_MAP(CVornex_SampleDlg, CDialog)
ON_WM_SYSCOMMAND()
ON_WM_PAINT()
ON_WM_QUERYDRAGICON()
ON_BN_CLICKED(IDC_INITIALIZE, &CVornex_SampleDlg::OnInitialize)
ON_BN_CLICKED(IDC_UNINITIALIZE, &CVornex_SampleDlg::OnUnInitialize)
ON_BN_CLICKED(IDC_SET_DEVICE_IDX, &CVornex_SampleDlg::OnSetDeviceIdx)
ON_BN_CLICKED(IDC_GET_IC_TYPE, &CVornex_SampleDlg::OnGetICType)
ON_BN_CLICKED(IDC_BCD_DEVICE, &CVornex_SampleDlg::OnBcdDevice)
ON_BN_CLICKED(IDC_GET_PID_VID, &CVornex_SampleDlg::OnGetPidVid)
ON_BN_CLICKED(IDC_GET_FLASH_SIZE, &CVornex_SampleDlg::OnGetFlashSize)
ON_BN_CLICKED(IDC_SET_FLASH_SIZE, &CVornex_SampleDlg::OnSetFlashSize)
ON_BN_CLICKED(IDC_ENABLE_PROTECT, &CVornex_SampleDlg::OnEnableProtect)
ON_BN_CLICKED(IDC_DISABLE_PROTECT, &CVornex_SampleDlg::OnDisableProtect)
ON_BN_CLICKED(IDC_READ_FLASH, &CVornex_SampleDlg::OnReadFlash)
ON_BN_CLICKED(IDC_WRITE_FLASH, &CVornex_SampleDlg::OnWriteFlash)
ON_BN_CLICKED(IDC_ERASE_ALL, &CVornex_SampleDlg::OnEraseAll)
ON_BN_CLICKED(IDC_READ_ASIC, &CVornex_SampleDlg::OnReadASIC)
ON_BN_CLICKED(IDC_WRITE_ASIC, &CVornex_SampleDlg::OnWriteASIC)
ON_BN_CLICKED(IDC_READ_SENSOR, &CVornex_SampleDlg::OnReadSensor)
ON_BN_CLICKED(IDC_WRITE_SENSOR, &CVornex_SampleDlg::OnWriteSensor)
ON_BN_CLICKED(IDC_READ_FROM_I2C, &CVornex_SampleDlg::OnReadFromI2C)
ON_BN_CLICKED(IDC_WRITE_TO_I2C, &CVornex_SampleDlg::OnWriteToI2C)
ON_BN_CLICKED(IDC_CONFIGURE_I2C, &CVornex_SampleDlg::OnConfigureI2C)
END_MESSAGE_MAP()

BOOL CVornex_SampleDlg::OnInitDialog() {
    CDialog::OnInitDialog();

    // Enter a single-threaded apartment; S_FALSE (already in one) is success.
    if (platform::CoInitializeEx(nullptr, platform::COINIT_APARTMENTTHREADED) < 0) return FALSE;

    // The About item is added only when a system menu exists and the string resource is non-empty.
    if (CMenu* systemMenu = GetSystemMenu(FALSE)) {
        CString aboutText;
        aboutText.LoadString(IDS_ABOUT_MENU);
        if (!aboutText.IsEmpty()) {
            systemMenu->AppendMenu(MF_SEPARATOR);
            // ID_SYS_ABOUT must keep its low four bits clear, since OnSysCommand masks them off
            // before comparing.
            systemMenu->AppendMenu(MF_STRING, ID_SYS_ABOUT, aboutText);
        }
    }

    // TRUE sets the large icon and FALSE the small one.
    SetIcon(m_hAppIcon, TRUE);
    SetIcon(m_hAppIcon, FALSE);
    // Returning TRUE lets the dialog give focus to its first control.
    return TRUE;
}

void CVornex_SampleDlg::OnSysCommand(UINT id, LPARAM lParam) {
    // The system keeps the low four bits of a command id for itself.
    if ((id & 0xFFF0) == ID_SYS_ABOUT) {
        CAboutDlg about;
        // The About box is modal, so the main dialog waits until it closes.
        about.DoModal();
    } else {
        CDialog::OnSysCommand(id, lParam);
    }
}

void CVornex_SampleDlg::OnPaint() {
    if (!IsIconic()) {
        CDialog::OnPaint();
        return;
    }
    CPaintDC dc(this);
    // The icon's background is erased into the paint DC before the icon is drawn.
    SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
    const int iconWidth = platform::GetSystemMetrics(SM_CXICON);
    const int iconHeight = platform::GetSystemMetrics(SM_CYICON);
    CRect client;
    GetClientRect(&client);
    // The +1 rounds the centre up: a client 33 wide with an icon 32 wide gives x = 1.
    const int x = (client.Width() - iconWidth + 1) / 2;
    const int y = (client.Height() - iconHeight + 1) / 2;
    dc.DrawIcon(x, y, m_hAppIcon);
}

// The cursor shown while the minimized window is dragged.
HCURSOR CVornex_SampleDlg::OnQueryDragIcon() { return static_cast<HCURSOR>(m_hAppIcon); }
