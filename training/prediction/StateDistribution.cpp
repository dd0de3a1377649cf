/*
 * Loads a ROI group's states, sorts them by name and fills three parallel lists, so that one index
 * describes the same state in each.
 */
#include "training/prediction/StateDistribution.h"

#include "storage/RoiStateRows.h"
#include "storage/RowAccess.h"
#include "storage/StateRows.h"

#include <QDebug>

#include <algorithm>
#include <exception>

StateDistribution stateDistributionOfGroup(int groupId)
{
    StateDistribution out;
    try {
        auto states = rowaccess::owned(selectStatesOfRoiGroup(groupId));
        std::stable_sort(states.begin(), states.end(), [](const auto& a, const auto& b) { return a->name < b->name; });
        for (const auto& state : states) {
            out.labels << QString::fromStdString(state->name);
            out.values << static_cast<double>(countRoiStatesOfState(state->id));
            out.colors << QColor(QString::fromStdString(state->state_color));
        }
    } catch (const std::exception& e) {
        qDebug() << "DB Error: " << e.what();
        // Returns a fresh value, since the loop may already have filled part of out before a count
        // failed.
        return StateDistribution();
    }
    return out;
}
