// The data source step of the pipeline wizards: the inspection point's name,
// chosen from the audit's sources or the runtime's cameras.
#include "audit/AuditWizardPages.h"

#include "audit/AuditLook.h"
#include "audit/AuditServer.h"
#include "core/Fonts.h"
#include "server/HttpClient.h"
#include "widgets/IconRegistry.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QShowEvent>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const char* kBoxSheet = "background-color:#222529; color:#ffffff; border: none; border-radius: 5px;padding:5px;";

} // namespace

// The text signal is connected after the box is set up, so building the step does not reach
// onDataSourceChanged.
PipelineWizardInspPointStep::PipelineWizardInspPointStep(QWidget* parent)
    : QWidget(parent), m_client(std::make_unique<Http::HttpConnectionManager>())
{
    loadInterFonts();
    IconRegistry::instance();
    setFixedHeight(450);
    setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* labelRow = new QHBoxLayout;
    labelRow->setContentsMargins(24, 24, 24, 0);
    auto* label = new QLabel(QStringLiteral("Enter Data Source Name"), this);
    label->setProperty("color", "white");
    label->setFont(audit::interFont(10, 50));
    label->setAlignment(Qt::AlignTop);
    labelRow->addWidget(label);
    auto* boxRow = new QHBoxLayout;
    boxRow->setContentsMargins(24, 12, 24, 0);
    boxRow->setAlignment(Qt::AlignLeft);
    m_box = new QComboBox(this);
    m_box->setFixedSize(530, 48);
    m_box->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_box->setFont(audit::interFont(10, 50));
    makeEditable();
    boxRow->addWidget(m_box);
    outer->addLayout(labelRow);
    outer->addLayout(boxRow);
    outer->addStretch();

    connect(m_box, &QComboBox::currentTextChanged, this, &PipelineWizardInspPointStep::onDataSourceChanged);
    audit::pointAtAuditServer(*m_client);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalGetAuditAcquisitionsCompleted, this,
            &PipelineWizardInspPointStep::onAcquisitionsCompleted);
    connect(m_client.get(), &Http::HttpConnectionManager::SignalErrorOccured, this,
            &PipelineWizardInspPointStep::onError);
}

PipelineWizardInspPointStep::~PipelineWizardInspPointStep() = default;

// Switching a combo box to non-editable deletes its edit field, and the validator goes with it as
// its child. Calling only setEditable(true) after a camera list would therefore leave a field that
// accepts names the validator would refuse.
void PipelineWizardInspPointStep::makeEditable()
{
    m_box->setEditable(true);
    m_box->setStyleSheet(QLatin1String(kBoxSheet));
    // An edit field made anew gets its rules and font again.
    if (QLineEdit* edit = m_box->lineEdit()) {
        edit->setFont(audit::interFont(10, 50));
        edit->setValidator(audit::makeNameValidator(edit));
    }
}

void PipelineWizardInspPointStep::clearDataSources()
{
    m_box->clear();
}

void PipelineWizardInspPointStep::addDataSources(const QList<QString>& names)
{
    for (const QString& name : names)
        m_box->addItem(name);
}

// The clash check reads this copy, so it has to be set before the user picks a name; with no
// audits each non-empty name counts as free.
void PipelineWizardInspPointStep::setAudits(std::vector<Http::DtoAuditConfigs> audits)
{
    m_audits = std::move(audits);
}

// A non-empty list turns on camera mode: the box becomes a fixed choice and showEvent asks the
// runtime for its cameras. An empty list returns to free typing.
void PipelineWizardInspPointStep::onSetAuditCamList(QList<QString> camlist)
{
    if (!camlist.isEmpty()) {
        m_cameraMode = 1;
        m_box->clear();
        m_box->addItems(camlist);
        m_box->setEditable(false);
        return;
    }
    m_cameraMode = 0;
    m_box->clear();
    makeEditable();
}

void PipelineWizardInspPointStep::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_cameraMode == 1) {
        emit signalDisplayNotification(QStringLiteral("Fetching Audit Info..."), true, -1, QString());
        emit signalDisableWizard(true);
        // Lets the notice and the wizard's lock appear before the request goes out.
        QApplication::processEvents();
        audit::pointAtAuditServer(*m_client);
        m_client->SendRequest(Http::RequestType::GetAuditAcquisitions);
    } else {
        m_box->setCurrentText(QString());
        m_dataSourceName = m_box->currentText().toStdString();
    }
    // Next stays off until onDataSourceChanged accepts a name or the camera reply arrives with a
    // valid one selected.
    emit setNextButtonEnabled(false);
}

// Looks for the pipeline under the same source of the same audit, by exact name. If Cam1 already
// holds pipeline P, then P is refused for Cam1 but free for Cam2. An audit or source not found
// counts as free, an empty text does not.
bool PipelineWizardInspPointStep::isPipelineFreeInSource(const QString& text) const
{
    if (text.isEmpty())
        return false;
    const std::string source = text.toStdString();
    const std::string pipeline = m_pipelineName.toStdString();
    for (const Http::DtoAuditConfigs& a : m_audits) {
        if (QString::fromStdString(a.name) != m_auditName)
            continue;
        for (const Http::DtoAuditConfigInspectionPoint& point : a.inspection_points) {
            if (point.name != source)
                continue;
            for (const Http::DtoAuditConfigPipeline& p : point.pipelines)
                if (p.name == pipeline)
                    return false;
        }
    }
    return true;
}

void PipelineWizardInspPointStep::onDataSourceChanged(const QString& text)
{
    // Filling or clearing the box also emits text changes; while the step is hidden they must not
    // raise notices or move the Next button.
    if (!isVisible())
        return;
    m_dataSourceName = text.toStdString();
    if (text.isEmpty()) {
        emit setNextButtonEnabled(false);
        return;
    }
    const bool free = isPipelineFreeInSource(text);
    if (!free)
        emit signalDisplayNotification(QStringLiteral("Same pipeline exists in the selected data source"), false,
                                       2000, QString());
    m_sourceValid = free;
    emit setNextButtonEnabled(free);
}

// Offers each camera, its views so far and one more. With camera Cam and existing sources Cam and
// Cam_2.Image, k is 2 and j runs from 2 to 3, giving Cam, Cam_2.Image and Cam_3.Image. With no
// existing source k is 0 and only Cam is offered. The escape keeps dots or brackets in a camera
// name from acting as pattern signs.
QStringList PipelineWizardInspPointStep::cameraSourceNames(const std::vector<std::string>& acquisitions,
                                                           const QList<QString>& existing)
{
    QStringList names;
    for (const std::string& a : acquisitions) {
        const QString n = QString::fromStdString(a);
        // The camera itself or a further view of it; another camera whose
        // name merely starts the same way does not count.
        const QRegularExpression view(QStringLiteral("^") + QRegularExpression::escape(n) +
                                      QStringLiteral("_[0-9]+\\.Image$"));
        int k = 0;
        for (const QString& source : existing)
            if (source == n || view.match(source).hasMatch())
                ++k;
        names.append(n);
        for (int j = 2; j <= k + 1; ++j)
            names.append(n + QStringLiteral("_") + QString::number(j) + QStringLiteral(".Image"));
    }
    return audit::sortedNames(names);
}

void PipelineWizardInspPointStep::onAcquisitionsCompleted(const Http::DtoAuditAcquisitions& acquisitions)
{
    // Unlocking comes before the empty check, so both outcomes release the wizard, and the old
    // notice is hidden before a new one may be shown.
    emit signalDisableWizard(false);
    emit signalHideNotification();
    if (acquisitions.acquisitions.empty()) {
        emit signalDisplayNotification(QLatin1String(audit::kNoCamerasNotice), false, 2000, QString());
        m_box->clear();
        return;
    }
    // Adding to the emptied box selects its first entry, which runs onDataSourceChanged and so
    // settles m_sourceValid before it is read below.
    m_box->clear();
    m_box->addItems(cameraSourceNames(acquisitions.acquisitions, m_existing));
    if (m_sourceValid)
        emit setNextButtonEnabled(true);
}

// Undoes the lock set in showEvent. The box keeps the names it had before the request.
void PipelineWizardInspPointStep::onError(const std::string& message)
{
    emit signalDisableWizard(false);
    emit signalDisplayNotification(audit::serverMessage(message), false, 2000, QString());
}

} // namespace oxel_gui
