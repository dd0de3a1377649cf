/*
 * Declares a page that shows one model at a time, as cards and as two plots with a training and a
 * validation curve each. loadStats() and loadGraphs() fill the two halves separately, so a caller
 * must call both to switch models. The accessors expose the widgets and the point series that were
 * last loaded.
 */
#pragma once
#include "server/DtoModels.h"
#include "server/ParseIteration.h"

#include <QPointF>
#include <QString>
#include <QVector>
#include <QWidget>

#include <vector>

class QLabel;
class QwtPlot;
class QwtPlotCurve;
class TrainingPlotPicker;

namespace oxel_gui {
class wxCheckBox;
class wxPieProgressStats;
}

namespace oxel_train_gui {

// The second page of the models screen: statistics cards of one model and
// its loss and metric curves over the training iterations.
class ModelDetailsPage : public QWidget
{
    Q_OBJECT
public:
    // The values index m_cards and the table of titles in the constructor, so their order matters;
    // CardCount must stay last because it sizes both.
    enum Card { ValidationMetric, ValidationLoss, TrainMetric, TrainLoss, Resolution, Tiling, Classes, BaseModel,
                CardCount };

    explicit ModelDetailsPage(QWidget* parent);

    // Rebuilds the four series and both plots from a complete list.
    void loadGraphs(const Http::DtoModelWithParams& model, const std::vector<Http::DtoIteration>& iterations);
    void loadStats(const Http::DtoModelWithParams& model);
    // Both curve boxes checked, all curves shown.
    void checkBoth();

    // Every iteration adds a training loss point whatever the model type, so this is false only
    // before a load or after an empty list.
    bool hasGraphs() const { return !m_trainLoss.isEmpty(); }
    QString lossTitle() const;
    QString metricTitle() const;

    // The index is not checked: CardCount itself is not a valid argument.
    oxel_gui::wxPieProgressStats* card(Card which) const { return m_cards[which]; }
    QLabel* noDataLabel() const { return m_noData; }
    oxel_gui::wxCheckBox* trainingBox() const { return m_trainingBox; }
    oxel_gui::wxCheckBox* validationBox() const { return m_validationBox; }
    QwtPlot* lossPlot() const { return m_lossPlot; }
    QwtPlot* metricPlot() const { return m_metricPlot; }
    QwtPlotCurve* curve(bool lossPlot, bool training) const;
    const QVector<QPointF>& trainLossSeries() const { return m_trainLoss; }
    const QVector<QPointF>& trainMetricSeries() const { return m_trainMetric; }
    const QVector<QPointF>& validationLossSeries() const { return m_valLoss; }
    const QVector<QPointF>& validationMetricSeries() const { return m_valMetric; }

private:
    oxel_gui::wxPieProgressStats* m_cards[CardCount] = {};
    QLabel* m_noData = nullptr;
    oxel_gui::wxCheckBox* m_trainingBox = nullptr;
    oxel_gui::wxCheckBox* m_validationBox = nullptr;
    QwtPlot* m_lossPlot = nullptr;
    QwtPlot* m_metricPlot = nullptr;
    QwtPlotCurve* m_lossTraining = nullptr;
    QwtPlotCurve* m_lossValidation = nullptr;
    QwtPlotCurve* m_metricTraining = nullptr;
    QwtPlotCurve* m_metricValidation = nullptr;
    // Points of (epoch, value), replaced as a whole by each loadGraphs().
    QVector<QPointF> m_trainLoss;
    QVector<QPointF> m_trainMetric;
    QVector<QPointF> m_valLoss;
    QVector<QPointF> m_valMetric;
};

} // namespace oxel_train_gui
