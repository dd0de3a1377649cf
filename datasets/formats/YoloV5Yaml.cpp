/*
 * Reads the class names out of the lines of a YOLO "data.yaml" and writes names back in a quoted
 * form that the same reader understands. parseYoloYaml looks for the top-level "names" key and
 * picks one of two paths: a flow collection is joined into one string and handed to parseFlow,
 * while a block list or map is read line by line. Both paths take their keys and values from
 * readScalar, which moves a shared position through the text. withoutComment has to run first,
 * since the shape of a line is judged by its first and last characters.
 */
#include "datasets/formats/YoloV5Yaml.h"

namespace ImportExport {

namespace {

// Reads one scalar starting at pos (blanks skipped); stops at one of the
// stop characters outside quotes. False on an unterminated quote.
bool readScalar(const QString& s, int& pos, const QString& stops, QString& out)
{
    // On success pos is left behind the closing quote of a quoted scalar, or on the stop character
    // of a plain one, so the caller can go on from there.
    out.clear();
    while (pos < s.size() && s[pos].isSpace())
        ++pos;
    if (pos < s.size() && s[pos] == QLatin1Char('\'')) {
        for (++pos; pos < s.size(); ++pos) {
            if (s[pos] == QLatin1Char('\'')) {
                // A doubled quote stands for one quote and does not end the scalar: 'it''s' gives
                // it's.
                if (pos + 1 < s.size() && s[pos + 1] == QLatin1Char('\'')) {
                    out += QLatin1Char('\'');
                    ++pos;
                    continue;
                }
                ++pos;
                return true;
            }
            out += s[pos];
        }
        return false;
    }
    if (pos < s.size() && s[pos] == QLatin1Char('"')) {
        for (++pos; pos < s.size(); ++pos) {
            // An escaped n or t becomes a newline or tab, and any other escaped character stands
            // for itself, so \" gives a quote without ending the scalar.
            if (s[pos] == QLatin1Char('\\') && pos + 1 < s.size()) {
                const QChar e = s[++pos];
                out += e == QLatin1Char('n') ? QChar('\n') : e == QLatin1Char('t') ? QChar('\t') : e;
                continue;
            }
            if (s[pos] == QLatin1Char('"')) {
                ++pos;
                return true;
            }
            out += s[pos];
        }
        return false;
    }
    const int start = pos;
    while (pos < s.size() && !stops.contains(s[pos])) {
        // A hash starts a comment only after a blank: "cat #1" gives "cat", but "cat#1" is kept
        // whole.
        if (s[pos] == QLatin1Char('#') && pos > start && s[pos - 1].isSpace())
            break;
        ++pos;
    }
    out = s.mid(start, pos - start).trimmed();
    if (stops.isEmpty() || pos >= s.size() || !stops.contains(s[pos]))
        pos = s.size(); // a comment ends the text
    return true;
}

QString withoutComment(const QString& line)
{
    // Only for the structure of a line; scalars handle their own quotes.
    bool single = false, dbl = false;
    // A doubled quote inside single quotes flips the state twice, so the text after it still
    // counts as quoted.
    for (int i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\'') && !dbl)
            single = !single;
        else if (c == QLatin1Char('"') && !single)
            dbl = !dbl;
        else if (c == QLatin1Char('#') && !single && !dbl && (i == 0 || line[i - 1].isSpace()))
            return line.left(i);
    }
    return line;
}

// Fills yaml.names from "[cat, dog]" as 0 and 1, or from "{0: cat, 5: dog}" under the keys given,
// gaps included. Names read before a failure stay in the map, so the caller has to look at the
// result.
bool parseFlow(const QString& text, YoloYaml& yaml)
{
    const QString t = text.trimmed();
    const bool isList = t.startsWith(QLatin1Char('['));
    const QChar close = isList ? QLatin1Char(']') : QLatin1Char('}');
    int pos = 1;
    int index = 0;
    while (true) {
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos >= t.size())
            return false;
        // Checked before each item, so an empty collection and a comma before the closing bracket
        // are both accepted.
        if (t[pos] == close)
            return true;
        QString key, value;
        if (isList) {
            if (!readScalar(t, pos, QStringLiteral(",]"), value))
                return false;
            yaml.names[index++] = value;
        } else {
            // A key that ends at a comma, a bracket or the end of the text has no value, which
            // makes the map unreadable.
            if (!readScalar(t, pos, QStringLiteral(":,}"), key) || pos >= t.size() ||
                t[pos] != QLatin1Char(':'))
                return false;
            ++pos;
            if (!readScalar(t, pos, QStringLiteral(",}"), value))
                return false;
            bool ok = false;
            const int k = key.toInt(&ok);
            if (!ok)
                return false;
            yaml.names[k] = value;
        }
        while (pos < t.size() && t[pos].isSpace())
            ++pos;
        if (pos < t.size() && t[pos] == QLatin1Char(','))
            ++pos;
        else if (pos < t.size() && t[pos] == close)
            return true;
        else
            return false;
    }
}

} // namespace

// Doubling the quote is the only escape this form needs; readScalar turns it back, so it's becomes
// 'it''s' and returns as it's.
QString yamlQuoted(const QString& text)
{
    QString t = text;
    t.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + t + QLatin1Char('\'');
}

// The first "names" key ends the search, and the other keys are passed over. Without such a key
// the result has hasNames false and an empty error.
YoloYaml parseYoloYaml(const QStringList& lines)
{
    YoloYaml yaml;
    for (int i = 0; i < lines.size(); ++i) {
        const QString line = lines[i];
        if (!line.startsWith(QLatin1String("names")))
            continue;
        const int colon = line.indexOf(QLatin1Char(':'));
        // The prefix test also lets longer keys such as "names_old" through; comparing the whole
        // key drops them, while "names :" still counts.
        if (colon < 0 || line.left(colon).trimmed() != QLatin1String("names"))
            continue;
        yaml.hasNames = true;
        QString rest = withoutComment(line.mid(colon + 1)).trimmed();
        if (rest.startsWith(QLatin1Char('[')) || rest.startsWith(QLatin1Char('{'))) {
            // A flow collection may go on over the next lines.
            const QChar close = rest.startsWith(QLatin1Char('[')) ? QLatin1Char(']') : QLatin1Char('}');
            // Without a closing bracket this joins everything up to the last line, and parseFlow
            // then reports the failure.
            while (!withoutComment(rest).trimmed().endsWith(close) && i + 1 < lines.size())
                rest += QLatin1Char(' ') + withoutComment(lines[++i]).trimmed();
            if (!parseFlow(rest, yaml))
                yaml.error = QStringLiteral("Error: the 'names' list of 'data.yaml' cannot be read");
            return yaml;
        }
        if (!rest.isEmpty()) {
            yaml.error = QStringLiteral("Error: the 'names' list of 'data.yaml' cannot be read");
            return yaml;
        }
        // Block list ("- name") or block map ("0: name") on the indented lines below.
        int index = 0;
        for (++i; i < lines.size(); ++i) {
            const QString item = withoutComment(lines[i]);
            if (item.trimmed().isEmpty())
                continue;
            // A dash in the first column still belongs to the list, because YAML allows list items
            // at the indent of their key; other unindented text starts the next key.
            if (!item.at(0).isSpace() && !item.startsWith(QLatin1Char('-'))) {
                --i;
                break;
            }
            const QString t = item.trimmed();
            QString value;
            int pos = 0;
            if (t.startsWith(QLatin1Char('-'))) {
                pos = 1;
                if (!readScalar(t, pos, QString(), value))
                    yaml.error = QStringLiteral("Error: the 'names' list of 'data.yaml' cannot be read");
                // The index moves on after an unreadable item too, so the names below it keep
                // their class numbers.
                yaml.names[index++] = value;
            } else {
                QString key;
                bool ok = false;
                // The order matters: the key is read up to the colon, pos steps over the colon,
                // then the value is read and the key must be a whole number. For "0: cat" pos goes
                // from 1 to 2 before "cat" is read.
                if (!readScalar(t, pos, QStringLiteral(":"), key) || pos >= t.size() ||
                    (++pos, !readScalar(t, pos, QString(), value)) || (key.toInt(&ok), !ok)) {
                    yaml.error = QStringLiteral("Error: the 'names' list of 'data.yaml' cannot be read");
                    return yaml;
                }
                yaml.names[key.toInt()] = value;
            }
        }
        return yaml;
    }
    return yaml;
}

} // namespace ImportExport
