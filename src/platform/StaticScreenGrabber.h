#pragma once

#include "ScreenGrabber.h"

#include <QList>

// Test double: answers the queued results in order, then repeats the last one.
class StaticScreenGrabber : public ScreenGrabber
{
public:
    void push(Result result) { m_results.append(std::move(result)); }
    void pushImage(const QImage& image, QRect bounds = {}, quint32 displayId = 1);
    void pushFailure(Result::Failure failure, QString error, int status = 0);
    int grabCount() const { return m_grabs; }

    Result grabMainDisplay() override;

private:
    QList<Result> m_results;
    int m_grabs = 0;
};
