#pragma once
#include <QString>

class QwtPlot;
class QwtPlotCurve;
class QwtText;
class QWidget;
class TrainingPlotPicker;

// One loss or metric plot of the training curves, as the training and models
// screens draw them: dark canvas without a mouse pointer, labels-only left
// and bottom axes, a title-only top axis, a grid, a blue "Training" and a
// green "Validation" curve, and the tracker.
struct TrainingCurvePlot
{
    QwtPlot* plot = nullptr;
    QwtPlotCurve* training = nullptr;
    QwtPlotCurve* validation = nullptr;
    TrainingPlotPicker* picker = nullptr;
};

struct TrainingCurvePlotSpec
{
    const char* objectName;
    QString styleSheet;
    QString leftTitle;
    QString topTitle;
    QString pickerLabel;
};

TrainingCurvePlot makeTrainingCurvePlot(QWidget* parent, const TrainingCurvePlotSpec& spec);

// An axis title in "#e0e0e0", "Inter" 9 at weight 57.
QwtText trainingPlotAxisText(const QString& text);
// The top axis title, aligned left and vertically centred.
void setTrainingPlotTopTitle(QwtPlot* plot, const QString& title);
