// The print job of the log lists: a boxed title on every page, up to 33 rows
// of five boxed cells a page and a footer "- n / N -". The remote log pages
// and the local log page print with it; each gives its own document name,
// title, title box and column edges.
//
// Geometry is in twips (1440 to the inch) with y growing upwards from the
// top of the printable area, so every y is negative; a surface maps it to
// its device. The job itself only decides what goes on which page, so tests
// can watch it through a recording surface as well as print to a PDF file.
#pragma once

#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sys/CString.h"
#include "platform/win/WinDefs.h"

class QPaintDevice;
class QPrinter;

constexpr int PRINT_ROWS_PER_PAGE = 33;
constexpr int PRINT_COLUMNS = 5;

using PrintRow = std::array<CString, PRINT_COLUMNS>;

struct PrintLayout {
    CString documentName;          // the document's name in the print queue
    CString title;                 // drawn centred in the title box
    RECT titleBox{3200, -900, 8200, -1400};
    // Left edge of each column, then the right edge of the last.
    std::array<int, PRINT_COLUMNS + 1> columnEdges{400, 1150, 3300, 5150, 6300, 11000};
    int firstRowTop = -1800;       // the first row's top
    int rowHeight = 400;           // each further row lies this much lower
    RECT footer{5000, -15500, 7000, -15700};
};

// Where a job draws. Fonts: the title's, the rows' and the footer's.
class CPrintSurface {
public:
    enum class Font { Title, Row, Footer };
    virtual ~CPrintSurface() = default;
    // Starts the document; false when it cannot be started.
    virtual bool BeginDocument(const CString& documentName) = 0;
    // Starts page `page` (1 first); false when it cannot be started.
    virtual bool StartPage(int page) = 0;
    // Ends the current page; false when it cannot be ended.
    virtual bool EndPage() = 0;
    virtual void SelectFont(Font font) = 0;
    // A rectangle outlined with the job's pen (solid, black, 5 twips).
    virtual void DrawBox(const RECT& twips) = 0;
    // One line, centred both ways, clipped to the rectangle.
    virtual void DrawText(const RECT& twips, const CString& text) = 0;
    virtual void EndDocument() = 0;
    // Throws away what the document holds so far.
    virtual void AbortDocument() = 0;
};

// Draws on a Qt printer: twips become device pixels from the printable
// area's top-left (x * dpi / 1440, -y * dpi / 1440). Any other paint device
// (an image, to look at a page) takes one page.
class CQtPrintSurface : public CPrintSurface {
public:
    explicit CQtPrintSurface(QPaintDevice* device);
    ~CQtPrintSurface() override;
    bool BeginDocument(const CString& documentName) override;
    bool StartPage(int page) override;
    bool EndPage() override;
    void SelectFont(Font font) override;
    void DrawBox(const RECT& twips) override;
    void DrawText(const RECT& twips, const CString& text) override;
    void EndDocument() override;
    void AbortDocument() override;

private:
    struct Impl;
    std::unique_ptr<Impl> m_p;
};

// Gives the printer of a job: the system's default printer, or in tests a
// PDF file. Null when there is none.
using PrinterProvider = std::function<std::unique_ptr<QPrinter>()>;
// The default printer, without a dialog; null when the system has none.
std::unique_ptr<QPrinter> DefaultPrinter();

class CPrintJob {
public:
    CPrintJob(PrintLayout layout, std::vector<PrintRow> rows);

    // Prints every row on the provider's printer. Nothing happens without a
    // printer or without rows. Returns TRUE when a document was printed.
    BOOL Print(const PrinterProvider& provider = DefaultPrinter);
    // The same over any surface (tests record what would be drawn).
    BOOL PrintOn(CPrintSurface* surface);

    int GetPageCount() const { return m_nPageCount; }

private:
    void PreparePrinting();
    void PrintPage(CPrintSurface* surface, int page, bool* more);
    void PrintTitle(CPrintSurface* surface);
    void PrintRows(CPrintSurface* surface);
    void PrintFooter(CPrintSurface* surface, int page);

    PrintLayout m_layout;
    std::vector<PrintRow> m_rows;
    int m_nPageCount = 0;
    int m_nPrintRow = 0;
};
