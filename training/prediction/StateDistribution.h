#pragma once
#include <QColor>
#include <QList>
#include <QStringList>
#include <QVector>

// The states of one ROI group with the number of ROIs that carry each, for
// the state-distribution chart and legend.
struct StateDistribution
{
    QStringList labels;
    QList<double> values;
    QVector<QColor> colors;
};

// The group's states in byte order of their names, each with its number of
// state links and its colour; empty for an unknown group or one without
// states. Never throws.
StateDistribution stateDistributionOfGroup(int groupId);
