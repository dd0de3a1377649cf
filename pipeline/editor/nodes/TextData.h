#pragma once
#include <nodes/NodeData>

#include <QString>

// The data every port carries: one short text (a key or a name), never an image.
class TextData : public QtNodes::NodeData
{
public:
    TextData() = default;
    explicit TextData(QString text) : m_text(std::move(text)) {}

    static std::shared_ptr<QtNodes::NodeDataType> dataType();
    std::shared_ptr<QtNodes::NodeDataType> type() const override { return dataType(); }
    const QString& text() const { return m_text; }

private:
    QString m_text;
};

// The text of what arrived at a port, or none for empty data or another type.
bool textOf(const std::shared_ptr<QtNodes::NodeData>& data, QString* text);
