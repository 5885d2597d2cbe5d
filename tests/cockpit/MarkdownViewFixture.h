#pragma once

#include <QObject>
#include <QStringList>

// What the message view test drives from C++: the links that would have opened.
class LinkRecorder : public QObject
{
    Q_OBJECT

public:
    LinkRecorder();
    ~LinkRecorder() override;

    Q_INVOKABLE QStringList opened() const { return m_opened; }
    Q_INVOKABLE void clear() { m_opened.clear(); }

private:
    QStringList m_opened;
};
