/*
 * Parses the skin generator's two tab-separated inputs: the manifest into SkinEntry records, and
 * the texts table into the raw bytes that go into the bundle. Both read line by line, skip blank
 * lines and lines starting with '#', and count line numbers from 1 including skipped lines. Both
 * reject a repeated id and stop at the first bad line, putting a "path:line:" message in error.
 * Whatever was already appended to out stays there after a failure.
 */
#include "Manifest.h"

#include <set>

#include <QFile>
#include <QStringList>

bool ReadManifest(const QString& path, std::vector<SkinEntry>& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    std::set<unsigned> seen;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        // Trimming also strips trailing tabs, so a line whose last column is empty splits into
        // fewer than 8 columns and is rejected.
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const QStringList cols = line.split('\t');
        if (cols.size() != 8) {
            error = QStringLiteral("%1:%2: expected 8 columns, found %3").arg(path).arg(lineNo).arg(cols.size());
            return false;
        }
        SkinEntry e;
        bool ok[4] = {};
        e.id = cols[0].toUInt(&ok[0]);
        e.width = cols[1].toInt(&ok[1]);
        e.height = cols[2].toInt(&ok[2]);
        e.frames = cols[3].toInt(&ok[3]);
        // width * frames is the width of the whole strip, so the 4096 cap applies to all frames
        // together; e.g. 60-pixel frames with 70 frames give 4200 and fail.
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || e.width <= 0 || e.height <= 0 || e.frames <= 0
            || e.width * e.frames > 4096 || e.height > 4096) {
            error = QStringLiteral("%1:%2: bad number or size").arg(path).arg(lineNo);
            return false;
        }
        if (!seen.insert(e.id).second) {
            error = QStringLiteral("%1:%2: bitmap %3 listed twice").arg(path).arg(lineNo).arg(e.id);
            return false;
        }
        e.kind = cols[4];
        e.over = cols[5];
        // Tokens are split at their first colon, so a value may itself hold colons; colon <= 0
        // rejects both a missing colon and an empty key, and a repeated key keeps its last value.
        if (cols[6] != QLatin1String("-")) {
            for (const QString& token : cols[6].split(' ', Qt::SkipEmptyParts)) {
                const qsizetype colon = token.indexOf(':');
                if (colon <= 0) {
                    error = QStringLiteral("%1:%2: bad glyph token '%3'").arg(path).arg(lineNo).arg(token);
                    return false;
                }
                e.glyph[token.left(colon)] = token.mid(colon + 1);
            }
        }
        e.role = cols[7];
        e.line = lineNo;
        out.push_back(std::move(e));
    }
    return true;
}

bool ReadTexts(const QString& path, QByteArray& out, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("cannot open %1").arg(path);
        return false;
    }
    std::set<unsigned> seen;
    int lineNo = 0;
    while (!file.atEnd()) {
        ++lineNo;
        QByteArray line = file.readLine();
        while (line.endsWith('\n') || line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        const qsizetype tab = line.indexOf('\t');
        bool ok = false;
        // tab > 0 demands a non-empty number before the first tab; a line with no tab or a leading
        // tab leaves ok false.
        const unsigned id = tab > 0 ? line.left(tab).toUInt(&ok) : 0;
        if (!ok) {
            error = QStringLiteral("%1:%2: expected number<TAB>text").arg(path).arg(lineNo);
            return false;
        }
        if (!seen.insert(id).second) {
            error = QStringLiteral("%1:%2: text %3 listed twice").arg(path).arg(lineNo).arg(id);
            return false;
        }
        // Decoding turns any invalid UTF-8 sequence into replacement characters, so re-encoding
        // differs from the original bytes exactly when they were not valid UTF-8.
        if (QString::fromUtf8(line).toUtf8() != line) {
            error = QStringLiteral("%1:%2: not UTF-8").arg(path).arg(lineNo);
            return false;
        }
        out += line;
        out += '\n';
    }
    return true;
}
