#pragma once

#include <QObject>

// The agenda pages' data: the real schedule store and call counters, filled with fixture tasks.
// The gallery keeps its files in a private temporary data folder (see GalleryAgenda.cpp), so no
// page ever reads or writes the user's schedules.
class GalleryAgenda : public QObject
{
    Q_OBJECT
public:
    // Empties the store and shows a few counted calls; pins the model's clock.
    Q_INVOKABLE void showEmpty(QObject* agendaModel);
    // One task of each kind, one switched off, one that ran and one with a last result.
    Q_INVOKABLE void showTasks(QObject* agendaModel);

private:
    void clear(QObject* agendaModel);
};
