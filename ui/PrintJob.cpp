/*
 * Prints the log lists: CPrintJob splits rows into pages of PRINT_ROWS_PER_PAGE and draws each
 * page through an abstract CPrintSurface. CQtPrintSurface carries out those calls with a QPainter
 * on a printer or any other paint device, turning twips into device pixels. PrintOn must run
 * BeginDocument, then StartPage/EndPage for each page, and then EndDocument. Any page failure
 * leads to AbortDocument instead. m_nPrintRow is the cursor shared across pages: each PrintRows
 * call continues where the previous one stopped.
 */
#include "ui/PrintJob.h"

#include <QFont>
#include <QPagedPaintDevice>
#include <QPainter>
#include <QPen>
#include <QPrinter>
#include <QPrinterInfo>

#include "platform/sys/Trace.h"

// ---------------------------------------------------------------------------
// The Qt printer surface

struct CQtPrintSurface::Impl {
    // Not owned. It must outlive the surface.
    QPaintDevice* device = nullptr;
    QPrinter* printer = nullptr; // the device when it is a printer
    QPainter painter;
    bool open = false;
    QFont title;
    QFont row;
    QFont footer;

    // Converts twips to device pixels. At 600 dpi, 1440 twips become 600 pixels.
    qreal X(int twips) const { return twips * static_cast<qreal>(device->logicalDpiX()) / 1440.0; }
    // Negates y, because layout y values are negative downwards. At 600 dpi, y = -1800 becomes 750
    // pixels from the top.
    qreal Y(int twips) const { return -twips * static_cast<qreal>(device->logicalDpiY()) / 1440.0; }
    QRectF Rect(const RECT& r) const
    {
        const qreal l = X(r.left), t = Y(r.top), ri = X(r.right), b = Y(r.bottom);
        // Normalises the corners, because after negation a twips top maps above its bottom. The
        // title box -900..-1400 becomes 375..583 pixels at 600 dpi.
        return QRectF(QPointF(std::min(l, ri), std::min(t, b)), QPointF(std::max(l, ri), std::max(t, b)));
    }
};

CQtPrintSurface::CQtPrintSurface(QPaintDevice* device) : m_p(std::make_unique<Impl>())
{
    m_p->device = device;
    m_p->printer = dynamic_cast<QPrinter*>(device);
}

CQtPrintSurface::~CQtPrintSurface()
{
    // A surface destroyed with its document open discards that document instead of printing it.
    if (m_p->open)
        AbortDocument();
}

bool CQtPrintSurface::BeginDocument(const CString& documentName)
{
    if (!m_p->device)
        return false;
    if (m_p->printer)
        m_p->printer->setDocName(QString::fromUtf8(documentName.GetString()));
    // Beginning the painter starts the document and its first page.
    if (!m_p->painter.begin(m_p->device))
        return false;
    m_p->open = true;
    // "System" of the original layout: the skin's sans face, 20 points for
    // the title (-400 twips) and 10 points for the rows and the footer.
    m_p->title = QFont(QStringLiteral("Liberation Sans"));
    m_p->title.setPointSizeF(20);
    m_p->row = QFont(QStringLiteral("Liberation Sans"));
    m_p->row.setPointSizeF(10);
    m_p->footer = m_p->row;
    QPen pen(Qt::black);
    // A 5-twip pen, never thinner than one device pixel. At 600 dpi it is about 2.08 pixels.
    pen.setWidthF(std::max<qreal>(1.0, m_p->X(5)));
    pen.setStyle(Qt::SolidLine);
    m_p->painter.setPen(pen);
    m_p->painter.setBrush(Qt::NoBrush);
    return true;
}

bool CQtPrintSurface::StartPage(int page)
{
    if (!m_p->open)
        return false;
    // The first page came with the document.
    if (page <= 1)
        return true;
    auto* paged = dynamic_cast<QPagedPaintDevice*>(m_p->device);
    // A device that cannot page, such as an image, fails from page 2 onwards. That makes PrintOn
    // abort.
    return paged && paged->newPage();
}

bool CQtPrintSurface::EndPage()
{
    // Qt ends a page only on newPage or end, so there is nothing to do here but report whether the
    // document is open.
    return m_p->open;
}

void CQtPrintSurface::SelectFont(Font font)
{
    if (!m_p->open)
        return;
    m_p->painter.setFont(font == Font::Title ? m_p->title : font == Font::Row ? m_p->row : m_p->footer);
}

void CQtPrintSurface::DrawBox(const RECT& twips)
{
    if (m_p->open)
        m_p->painter.drawRect(m_p->Rect(twips));
}

void CQtPrintSurface::DrawText(const RECT& twips, const CString& text)
{
    if (!m_p->open)
        return;
    const QRectF r = m_p->Rect(twips);
    m_p->painter.save();
    // save/restore keeps the clip from reaching later boxes and text.
    m_p->painter.setClipRect(r);
    m_p->painter.drawText(r, Qt::AlignCenter | Qt::TextSingleLine, QString::fromUtf8(text.GetString()));
    m_p->painter.restore();
}

void CQtPrintSurface::EndDocument()
{
    if (!m_p->open)
        return;
    m_p->painter.end();
    m_p->open = false;
}

void CQtPrintSurface::AbortDocument()
{
    if (!m_p->open)
        return;
    if (m_p->printer)
        m_p->printer->abort();
    m_p->painter.end();
    m_p->open = false;
}

std::unique_ptr<QPrinter> DefaultPrinter()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return nullptr;
    // HighResolution makes the device resolution the printer's own, which is the resolution X and
    // Y scale to.
    return std::make_unique<QPrinter>(info, QPrinter::HighResolution);
}

// ---------------------------------------------------------------------------
// The job

CPrintJob::CPrintJob(PrintLayout layout, std::vector<PrintRow> rows)
    : m_layout(std::move(layout)), m_rows(std::move(rows))
{
}

BOOL CPrintJob::Print(const PrinterProvider& provider)
{
    // Checked before the provider is called, so no printer is asked for when there is nothing to
    // print.
    if (m_rows.empty()) {
        // A document without a page is no document to a printer: nothing to do.
        TRACE("Print... no rows, nothing printed\n");
        return FALSE;
    }
    // An empty provider counts the same as one that gives no printer.
    std::unique_ptr<QPrinter> printer = provider ? provider() : nullptr;
    if (!printer) {
        TRACE("Print... no default printer\n");
        return FALSE;
    }
    CQtPrintSurface surface(printer.get());
    return PrintOn(&surface);
}

BOOL CPrintJob::PrintOn(CPrintSurface* surface)
{
    // Recomputes the page count and rewinds the row cursor, so a job can be printed more than
    // once.
    PreparePrinting();
    if (!surface || m_nPageCount == 0)
        return FALSE;
    if (!surface->BeginDocument(m_layout.documentName)) {
        TRACE("Print... the document could not be started\n");
        return FALSE;
    }
    bool failed = false;
    bool more = true;
    // Stops after the page that used up the last row, even if m_nPageCount would allow more.
    for (int page = 1; page <= m_nPageCount && more; ++page) {
        if (!surface->StartPage(page)) {
            failed = true;
            break;
        }
        PrintPage(surface, page, &more);
        if (!surface->EndPage()) {
            failed = true;
            break;
        }
    }
    if (failed) {
        // The page number is derived from the rows printed so far.
        TRACE("Print... page %d failed, document aborted\n", m_nPrintRow / PRINT_ROWS_PER_PAGE + 1);
        surface->AbortDocument();
        return FALSE;
    }
    surface->EndDocument();
    return TRUE;
}

void CPrintJob::PreparePrinting()
{
    const int rows = static_cast<int>(m_rows.size());
    // Rounds up. 33 rows give 1 page, 34 rows give 2 pages and 0 rows give 0 pages.
    m_nPageCount = (rows + PRINT_ROWS_PER_PAGE - 1) / PRINT_ROWS_PER_PAGE;
    m_nPrintRow = 0;
}

void CPrintJob::PrintPage(CPrintSurface* surface, int page, bool* more)
{
    PrintTitle(surface);
    PrintRows(surface);
    PrintFooter(surface, page);
    // Clears *more once the cursor passes the last row, which ends the page loop in PrintOn.
    if (m_nPrintRow >= static_cast<int>(m_rows.size()))
        *more = false;
}

void CPrintJob::PrintTitle(CPrintSurface* surface)
{
    surface->SelectFont(CPrintSurface::Font::Title);
    surface->DrawBox(m_layout.titleBox);
    surface->DrawText(m_layout.titleBox, m_layout.title);
}

void CPrintJob::PrintRows(CPrintSurface* surface)
{
    surface->SelectFont(CPrintSurface::Font::Row);
    int top = m_layout.firstRowTop;
    const int count = static_cast<int>(m_rows.size());
    // Starts from m_nPrintRow, so each page continues after the previous page's rows. The last
    // page may have fewer rows.
    for (int n = 0; n < PRINT_ROWS_PER_PAGE && m_nPrintRow < count; ++n) {
        const PrintRow& row = m_rows[static_cast<size_t>(m_nPrintRow)];
        for (int c = 0; c < PRINT_COLUMNS; ++c) {
            // Top and bottom are in twips going down. The first row spans -1800 to -2200 with the
            // default layout.
            const RECT cell(m_layout.columnEdges[c], top, m_layout.columnEdges[c + 1], top - m_layout.rowHeight);
            // An empty cell keeps its box, so the rows stay a grid.
            surface->DrawBox(cell);
            if (!row[c].IsEmpty())
                surface->DrawText(cell, row[c]);
        }
        top -= m_layout.rowHeight;
        ++m_nPrintRow;
    }
}

void CPrintJob::PrintFooter(CPrintSurface* surface, int page)
{
    surface->SelectFont(CPrintSurface::Font::Footer);
    CString text;
    // For example, "- 2 / 3 -" on page 2 of 3.
    text.Format("- %d / %d -", page, m_nPageCount);
    surface->DrawText(m_layout.footer, text);
}
