#pragma once
#include <QString>
#include <QStringList>

#include <map>

// The small part of YAML that a YOLO "data.yaml" uses: top-level keys with
// scalars, and "names" as a flow or block list or map.
namespace ImportExport {

// A YAML single-quoted scalar ("'" doubled inside).
QString yamlQuoted(const QString& text);

struct YoloYaml
{
    bool hasNames = false;
    std::map<int, QString> names; // class index -> name
    QString error;                // set when the names cannot be read
};

YoloYaml parseYoloYaml(const QStringList& lines);

} // namespace ImportExport
