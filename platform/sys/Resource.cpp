/*
 * Loads Qt binary resource bundles and serves their numbered texts and bitmaps. Each load mounts
 * its bundle under its own root and reads the whole text table into the module at once, while
 * bitmaps are decoded from the mounted bundle on each request. The current module is kept per
 * thread, so the Afx lookups see only what the calling thread set. A lookup made while no module
 * is current is counted and traced and gives an empty result. FreeResourceLibrary unmounts the
 * bundle and deletes the module.
 */
#include "platform/sys/Resource.h"

#include <atomic>
#include <map>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QResource>

#include "platform/sys/Trace.h"

// A bundle holds "texts.tsv" (one "number<TAB>text" line per string, UTF-8,
// with \n, \t and \\ escaped) and "bmp/<number>.png" for every bitmap.
struct ResourceModule {
    // The file and root given to registerResource; unregisterResource needs the same pair to
    // unmount the bundle.
    QString file;
    QString root;
    // Filled once at load; when an id appears on two lines, the later line wins.
    std::map<UINT, std::string> texts;
};

namespace {

// Per thread, so a CResourceSwitch on one thread does not change what another thread's Afx lookups
// see.
thread_local HINSTANCE t_current = nullptr;
// Gives each load its own mount root ("/rzres0", "/rzres1", ...), so two bundles, or one file
// loaded twice, never share paths.
std::atomic<int> g_rootSerial{0};
std::atomic<unsigned> g_textMisses{0};
std::atomic<unsigned> g_bitmapMisses{0};

std::string Unescape(const QByteArray& raw)
{
    std::string out;
    out.reserve(static_cast<size_t>(raw.size()));
    for (qsizetype i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            char n = raw[++i];
            out += n == 'n' ? '\n' : n == 't' ? '\t' : n;
        } else {
            out += c;
        }
    }
    return out;
}

QString ExecutableDir()
{
    // applicationDirPath needs a QCoreApplication; without one, the folder comes from the /proc
    // link to the running executable.
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalPath();
}

} // namespace

HINSTANCE LoadResourceLibraryFile(const std::string& path)
{
    const QString file = QString::fromStdString(path);
    // A missing file gives null without a trace; only a file that cannot be mounted is traced.
    if (!QFileInfo::exists(file))
        return nullptr;
    auto* module = new ResourceModule;
    module->file = file;
    module->root = QStringLiteral("/rzres%1").arg(g_rootSerial.fetch_add(1));
    if (!QResource::registerResource(file, module->root)) {
        TRACE("Resource bundle %s cannot be read\n", path.c_str());
        delete module;
        return nullptr;
    }
    QFile texts(QStringLiteral(":") + module->root + QStringLiteral("/texts.tsv"));
    // A bundle without texts.tsv still loads, with no texts.
    if (texts.open(QIODevice::ReadOnly)) {
        while (!texts.atEnd()) {
            QByteArray line = texts.readLine();
            // Strips both "\n" and "\r\n" endings.
            while (line.endsWith('\n') || line.endsWith('\r'))
                line.chop(1);
            const qsizetype tab = line.indexOf('\t');
            // Skips lines with no tab and lines whose number part is empty; a number that is not
            // an unsigned integer is skipped below.
            if (tab <= 0)
                continue;
            bool ok = false;
            const uint id = line.left(tab).toUInt(&ok);
            if (ok)
                module->texts[id] = Unescape(line.mid(tab + 1));
        }
    }
    return module;
}

HINSTANCE LoadResourceLibrary(const char* name)
{
    const QString file = QString::fromUtf8(name) + QStringLiteral(".rcc");
    // The executable's folder is tried first; the first folder that holds the file is used.
    for (const QString& dir : {ExecutableDir(), QDir::currentPath()}) {
        const QString path = QDir(dir).filePath(file);
        if (QFileInfo::exists(path))
            return LoadResourceLibraryFile(path.toStdString());
    }
    TRACE("LoadLibrary %s failed\n", name);
    return nullptr;
}

void FreeResourceLibrary(HINSTANCE module)
{
    if (!module)
        return;
    // Clears the calling thread's current handle, so its later Afx lookups do not reach the
    // deleted module.
    if (t_current == module)
        t_current = nullptr;
    QResource::unregisterResource(module->file, module->root);
    delete module;
}

HINSTANCE AfxGetResourceHandle() { return t_current; }
void AfxSetResourceHandle(HINSTANCE module) { t_current = module; }

std::string ResLoadString(HINSTANCE module, UINT id)
{
    if (!module)
        return {};
    auto it = module->texts.find(id);
    return it == module->texts.end() ? std::string() : it->second;
}

QImage ResLoadBitmap(HINSTANCE module, UINT id)
{
    if (!module)
        return {};
    // For example root "/rzres0" and id 7 give the path ":/rzres0/bmp/7.png"; a missing or
    // undecodable file gives a null image.
    QImage image(QStringLiteral(":%1/bmp/%2.png").arg(module->root).arg(id));
    if (image.isNull())
        return {};
    // RGB32 stores every pixel as opaque, so any alpha in the PNG is dropped.
    return image.convertToFormat(QImage::Format_RGB32);
}

std::string AfxLoadResString(UINT id)
{
    // The miss is counted and traced, and the lookup still runs with a null module, so it returns
    // an empty text.
    if (!t_current) {
        g_textMisses.fetch_add(1, std::memory_order_relaxed);
        TRACE("text %u asked for with no resource module current\n", id);
    }
    return ResLoadString(t_current, id);
}

QImage AfxLoadResBitmap(UINT id)
{
    if (!t_current) {
        g_bitmapMisses.fetch_add(1, std::memory_order_relaxed);
        TRACE("bitmap %u asked for with no resource module current\n", id);
    }
    return ResLoadBitmap(t_current, id);
}

ResourceMisses AfxResourceMisses()
{
    ResourceMisses m;
    m.texts = g_textMisses.load(std::memory_order_relaxed);
    m.bitmaps = g_bitmapMisses.load(std::memory_order_relaxed);
    return m;
}
