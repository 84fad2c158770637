/*
 * The Global page of local setup shows seven rows, each a label and a clickable value. Six values
 * are bytes of the frame's settings copy, picked from a list that the frame shows; the seventh is
 * the storage folder, picked with a folder dialog. A click maps the value control's id to a field
 * through kRows. ApplyChoice then writes the picked row into both the copy and the label. The page
 * only ever edits the frame's copy, reached through m_pFrame->Copy().
 */
#include "app/LocalGlobalPage.h"

#include <cstring>

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>

#include "ui/SkinDraw.h"
#include "platform/win/ModalLoops.h"

namespace {

constexpr UINT IDB_GLOBAL_BACKGROUND = 1751;
constexpr UINT IDB_GLOBAL_ROW_BAR = 2360;
constexpr UINT IDB_VALUE_LABEL = 1700;
constexpr UINT IDS_FOLDER_CHOOSER_TITLE = 5380;
// The folder row is the one with kGroupNone and no byte in FieldByte.
constexpr int kFolderField = 3;

// Each group indexes m_choices. kGroupNone has no choices.
enum Group { kGroupDraw, kGroupDate, kGroupFormat, kGroupHour, kGroupSwitch, kGroupNone };

// One row of the page, by field number.
struct GlobalRow {
    // labelId and valueId are control ids from 790 to 803, and m_labels is indexed by id - 790.
    // pickRows and pickWidth size the pick list.
    int labelId;
    UINT labelText;
    CPoint labelAt;
    int valueId;
    CPoint valueAt;
    int valueWidth;
    Group group;
    int pickRows;
    int pickWidth;
};

// The array index is the field number. Screen order follows the y positions, so field 3, the
// folder, sits last at y 147, below fields 4 to 6. Fields 5 and 6 share the switch choices.
const GlobalRow kRows[7] = {
    {790, 5384, {10, 9}, 794, {198, 8}, 150, kGroupDraw, 2, 100},
    {791, 5385, {10, 32}, 795, {198, 31}, 150, kGroupDate, 3, 180},
    {792, 5386, {10, 55}, 796, {198, 54}, 150, kGroupFormat, 3, 100},
    {793, 5387, {10, 147}, 797, {160, 146}, 230, kGroupNone, 0, 0},
    {798, 6072, {10, 78}, 799, {198, 77}, 150, kGroupHour, 2, 150},
    {800, 5461, {10, 101}, 801, {198, 100}, 150, kGroupSwitch, 2, 100},
    {802, 6172, {10, 124}, 803, {198, 123}, 150, kGroupSwitch, 2, 100},
};

// Field 3 and any number outside 0 to 6 give null. ValueText and ApplyChoice treat null as nothing
// to do.
BYTE* FieldByte(LocalSettingsCopy* c, int field)
{
    switch (field) {
    case 0: return &c->DrawMode;
    case 1: return &c->DateFormat;
    case 2: return &c->SaveFormat;
    case 4: return &c->HourSystem;
    case 5: return &c->Watermark;
    case 6: return &c->MaxAlarm;
    default: return nullptr;
    }
}

// The provider is empty until it is set, and ChooseFolder then builds a plain QFileDialog.
FolderDialogProvider& Provider()
{
    static FolderDialogProvider provider;
    return provider;
}

} // namespace

void SetFolderDialogProvider(FolderDialogProvider provider) { Provider() = std::move(provider); }

// Walks up to the nearest existing folder. Example: "/data/rec/new", where only /data exists,
// checks /data/rec and then returns /data. With an empty location, or nothing found, the home
// folder is returned.
QString FolderChooserStart(const char* location)
{
    QString path = location && *location ? QFile::decodeName(location) : QString();
    while (!path.isEmpty()) {
        QFileInfo info(path);
        if (info.isDir())
            return info.absoluteFilePath();
        const QString up = info.absolutePath();
        if (up == info.absoluteFilePath())
            break;
        path = up;
    }
    return QDir::homePath();
}

bool FolderPathFits(const QString& path)
{
    // Length is counted in encoded bytes, because the copy stores the path as bytes.
    return !path.isEmpty() && QFile::encodeName(path).size() <= kLocationMaxChars;
}

// The range also covers label ids 798, 800 and 802. OnValueClicked ignores any id that is not a
// valueId in kRows.
BEGIN_MESSAGE_MAP(CLocalGlobalPage, CSkinDialog)
ON_CONTROL_RANGE(STN_CLICKED, 794, 803, OnValueClicked)
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_CLOSE()
END_MESSAGE_MAP()

CLocalGlobalPage::CLocalGlobalPage(CLocalSetupDlg* frame) : CSkinDialog(IDD_LOCAL_GLOBAL_PAGE, frame), m_pFrame(frame)
{
    SetTemplate(WS_CHILD, kLocalPageRect);
}

CLocalGlobalPage::~CLocalGlobalPage() = default;

void CLocalGlobalPage::DoDataExchange(CDataExchange* dx)
{
    CSkinDialog::DoDataExchange(dx);
    // The fourteen statics cover every id from 790 to 803, both labels and values.
    for (int i = 0; i < 14; ++i)
        DDX_Control(dx, 790 + i, m_labels[i], WS_CHILD | WS_VISIBLE);
}

CSkinStatic* CLocalGlobalPage::ValueLabel(int field)
{
    if (field < 0 || field > 6)
        return nullptr;
    return &m_labels[kRows[field].valueId - 790];
}

CString CLocalGlobalPage::ValueText(int field) const
{
    const LocalSettingsCopy* c = m_pFrame->Copy();
    BYTE* value = FieldByte(const_cast<LocalSettingsCopy*>(c), field);
    if (!value)
        return CString();
    const Group g = kRows[field].group;
    // A stored byte of 3 or more shows empty text, and OnValueClicked then refuses to open the
    // list for it.
    return *value < 3 ? m_choices[g][*value] : CString();
}

BOOL CLocalGlobalPage::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    ILocalSetupHost* host = m_pFrame->Host();
    const BOOL removable = host ? host->LocalSetupFromRemovable() : FALSE;
    CResourceSwitch res(host ? host->LocalSetupResources() : nullptr);

    auto text = [](UINT id) { return CString(AfxLoadResString(id)); };
    // The draw and format names are fixed text. The three date names come from strings 5381 to
    // 5383.
    m_choices[kGroupDraw][0] = "YUV";
    m_choices[kGroupDraw][1] = "RGB";
    for (int i = 0; i < 3; ++i)
        m_choices[kGroupDate][i] = text(5381 + i);
    m_choices[kGroupFormat][0] = "JPEG";
    m_choices[kGroupFormat][1] = "BMP";
    m_choices[kGroupFormat][2] = "TIF";
    m_choices[kGroupHour][0] = text(6073);
    m_choices[kGroupHour][1] = text(6074);
    m_choices[kGroupSwitch][0] = text(5340);
    m_choices[kGroupSwitch][1] = text(5344);

    LoadBackground(IDB_GLOBAL_BACKGROUND);
    m_bmpRowBar.LoadBitmap(IDB_GLOBAL_ROW_BAR);

    for (int field = 0; field < 7; ++field) {
        const GlobalRow& row = kRows[field];
        CSkinStatic& label = m_labels[row.labelId - 790];
        label.SetStyle(0x785A5A, 0x785A5A, 0, 0, TRUE, 9, "Arial Bold");
        label.SetText(text(row.labelText));
        label.MoveWindow(row.labelAt.x, row.labelAt.y, 135, 14);

        CSkinStatic& value = m_labels[row.valueId - 790];
        // From removable media the folder value gets no bitmap, style or notify. ChooseFolder also
        // checks this condition again.
        if (field != kFolderField || !removable) {
            value.SetBitmap(0, IDB_VALUE_LABEL);
            value.SetStyle(0xE6D200, 0x783C3C, 0, 1, TRUE, 9, "Arial Bold");
            value.SetNotify(TRUE);
        }
        value.SetText(field == kFolderField ? CString(m_pFrame->Copy()->Location) : ValueText(field));
        value.MoveWindow(row.valueAt.x, row.valueAt.y, row.valueWidth, 14);
    }
    // The drawing method changes only while the video window shows nothing.
    const int viewKind = host ? host->LocalSetupViewKind() : 0;
    // A disabled draw value makes OnValueClicked return at its IsWindowEnabled check.
    ValueLabel(0)->EnableWindow(viewKind == 0);
    MoveWindow(kLocalPageRect.left, kLocalPageRect.top, kLocalPageRect.Width(), kLocalPageRect.Height());
    return TRUE;
}

BOOL CLocalGlobalPage::OnEraseBkgnd(CDC* dc)
{
    DrawSkinBitmap(dc, m_bmpBackground.GetHandle(), 0, 0, 403, 417, TRUE, 0);
    for (int k = 0; k < 7; ++k) {
        // The bars step 23 pixels, like the rows. Example: k = 0 draws the bar from y 5 to y 24.
        const int y = 24 + 23 * k;
        DrawSkinBitmap(dc, m_bmpRowBar.GetHandle(), 2, y - 19, 402, y, TRUE, 0);
    }
    return TRUE;
}

void CLocalGlobalPage::OnLButtonDown(UINT, CPoint)
{
    // A click on the page outside the values closes an open pick list before default handling.
    m_pFrame->ClosePickList();
    Default();
}

void CLocalGlobalPage::OnValueClicked(UINT id)
{
    int field = -1;
    // The value ids in kRows are distinct, so at most one field matches.
    for (int f = 0; f < 7; ++f)
        if (kRows[f].valueId == static_cast<int>(id))
            field = f;
    if (field < 0)
        return;
    if (field == kFolderField) {
        ChooseFolder();
        return;
    }
    CSkinStatic* value = ValueLabel(field);
    // Folder clicks were handled above without this check; only a disabled choice row is ignored
    // here.
    if (!value->IsWindowEnabled())
        return;
    CString shown;
    value->GetWindowText(shown);
    if (shown.IsEmpty())
        return;
    const GlobalRow& row = kRows[field];
    PickListRequest request;
    request.rows = row.pickRows;
    request.width = row.pickWidth;
    value->GetWindowRect(&request.anchor);
    // Only pickRows texts are filled in, two or three depending on the group.
    for (int i = 0; i < row.pickRows; ++i)
        request.texts[static_cast<size_t>(i)] = m_choices[row.group][i];
    m_pFrame->ShowPickList(this, field, request);
}

void CLocalGlobalPage::ApplyChoice(int field, int row)
{
    BYTE* value = FieldByte(m_pFrame->Copy(), field);
    // A row outside 0 to 2, or one whose choice text is empty, leaves the copy and the label
    // unchanged.
    if (!value || row < 0 || row > 2 || m_choices[kRows[field].group][row].IsEmpty())
        return;
    CSkinStatic* label = ValueLabel(field);
    label->ShowWindow(SW_HIDE);
    label->SetText(m_choices[kRows[field].group][row]);
    label->ShowWindow(SW_SHOW);
    *value = static_cast<BYTE>(row);
}

void CLocalGlobalPage::ChooseFolder()
{
    ILocalSetupHost* host = m_pFrame->Host();
    if (host && host->LocalSetupFromRemovable())
        return;
    m_pFrame->ClosePickList();

    // A provider that returns null ends the choice quietly. Otherwise owned deletes the dialog on
    // every path.
    QFileDialog* dialog = Provider() ? Provider()(GetWidget()) : new QFileDialog(GetWidget());
    if (!dialog)
        return;
    std::unique_ptr<QFileDialog> owned(dialog);
    dialog->setWindowTitle(QString::fromStdString(ResLoadString(host ? host->LocalSetupResources() : nullptr,
                                                                IDS_FOLDER_CHOOSER_TITLE)));
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly, true);
    dialog->setDirectory(FolderChooserStart(m_pFrame->Copy()->Location));
    // The dialog may outlive the page's window (a frame closed meanwhile):
    // only what is checked afterwards is touched.
    const HWND self = GetSafeHwnd();
    const int result = ExecModalDialog(*dialog);
    // The selection is read before owned.reset deletes the dialog.
    const QStringList chosen = dialog->selectedFiles();
    owned.reset();
    if (FromHandle(self) != this || result != QDialog::Accepted || chosen.isEmpty())
        return;
    // cleanPath drops a trailing slash and any "." or ".." parts. Example: "/data/rec/" becomes
    // "/data/rec".
    const QString path = QDir::cleanPath(QFileInfo(chosen.first()).absoluteFilePath());
    if (!FolderPathFits(path)) {
        // A cut path would name another folder: the copy keeps its value.
        ShowLocalSetupMessage(this, host, IDS_LOCAL_PATH_TOO_LONG);
        return;
    }
    const QByteArray bytes = QFile::encodeName(path);
    LocalSettingsCopy* c = m_pFrame->Copy();
    // The field is zeroed first because memcpy copies no terminator, and this also clears the tail
    // of a longer earlier path.
    std::memset(c->Location, 0, sizeof c->Location);
    std::memcpy(c->Location, bytes.constData(), static_cast<size_t>(bytes.size()));
    ValueLabel(kFolderField)->SetText(c->Location);
}
