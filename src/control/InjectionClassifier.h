#pragma once

#include <QString>
#include <QStringList>

struct InjectionSignal
{
    bool suspicious = false;
    double score = 0;
    QStringList reasons;
};

// Scores a text against a fixed list of prompt-injection phrases. Not wired into any path.
class InjectionClassifier
{
public:
    InjectionSignal classify(const QString& text) const;
};
