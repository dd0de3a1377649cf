/*
 * Builds the settings form and judges its entries. Edits and box changes end in updateValidity,
 * which runs isValid, shows or clears the warning and tells the wizard whether "Save" may be
 * pressed. The two boxes form a chain: the disk guard box enables its own fields and the FTP box,
 * and the FTP box enables the FTP fields. The validators restrict typing, while isValid makes the
 * full check, including the rules that span several fields. Callers fill the page through
 * setServerUrl and setDiskGuardStatus and read it back as text.
 */
#include "audit/AuditSettings.h"

#include "audit/AuditLook.h"
#include "widgets/wxButtons.h"
#include "widgets/wxCheckBox.h"

#include <QHBoxLayout>

#include <algorithm>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace oxel_gui {

namespace {

const char* kLabelSheet =
    "height:18px;font-family:'Inter';font-style:normal;font-weight:500;font-size:15px;line-height:18px;color:#E0E0E0;";
const char* kFieldSheet =
    "QLineEdit { color:#BDBDBD;font-family:'Inter';font-style:normal;font-weight:600;font-size:15px;line-height:18px;"
    "height:48px;background:#222529;border-radius:4px;} QLineEdit:disabled {background-color: #33363B;color: #888888;}";

// The field belongs to the parent widget but sits in no layout until labelled puts it into a
// column.
QLineEdit* field(QWidget* parent, const QString& text, const QString& placeholder)
{
    auto* f = new QLineEdit(text, parent);
    f->setPlaceholderText(placeholder);
    f->setStyleSheet(QLatin1String(kFieldSheet));
    // No vertical margins: the column of nine fields leaves them less than
    // their 48 px, and the text stays centred and whole either way.
    f->setTextMargins(16, 0, 16, 0);
    return f;
}

// The column is returned without a parent; the caller must add it to a layout, which then owns it.
QVBoxLayout* labelled(const QString& label, QLineEdit* f, QWidget* parent)
{
    auto* column = new QVBoxLayout;
    auto* l = new QLabel(label, parent);
    l->setStyleSheet(QLatin1String(kLabelSheet));
    column->addWidget(l);
    column->addWidget(f);
    return column;
}

// Only a complete entry counts. With a range of 10 to 1000, a field lets "5" stand because more
// digits may follow, but here it is refused, as is empty text. The copy is needed because validate
// takes its text by a reference it may change.
bool acceptable(const QIntValidator* validator, const QString& text)
{
    QString copy = text;
    int pos = 0;
    return validator->validate(copy, pos) == QValidator::Acceptable;
}

} // namespace

AuditSettings::AuditSettings(QWidget* parent) : QWidget(parent)
{
    setFixedSize(532, 540);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(4);

    // Limits only the characters, so that a half-typed name such as "audit." can stand in the
    // field. The shape of the whole host is checked by isAcceptableHost.
    const QRegularExpression hostChars(QStringLiteral("^[0-9\\.a-zA-Z\\-]*$"));
    m_address = field(this, QString(), QStringLiteral("192.168.1.100"));
    m_address->setValidator(new QRegularExpressionValidator(hostChars, m_address));
    m_port = field(this, QString(), QStringLiteral("4013"));
    m_port->setFixedWidth(100);
    // The numeric validators are kept as members because isValid uses them again on the finished
    // text.
    m_portValidator = new QIntValidator(1, 65535, this);
    m_port->setValidator(m_portValidator);
    auto* row1 = new QHBoxLayout;
    row1->addLayout(labelled(QStringLiteral("OxelAudit Server IP"), m_address, this));
    row1->addLayout(labelled(QStringLiteral("Port"), m_port, this));
    layout->addLayout(row1);
    layout->addSpacing(15);

    m_diskGuard = new wxCheckBox(this, QStringLiteral("Enable Disk Guard"));
    m_diskGuard->setFont(audit::interFont(10, 57));
    layout->addWidget(m_diskGuard);
    layout->addSpacing(10);

    // The starting values 50, 95, 90 and 21 are the ones loadDefaults puts back; change them in
    // both places.
    m_interval = field(this, QStringLiteral("50"), QString());
    m_intervalValidator = new QIntValidator(10, 1000, this);
    m_interval->setValidator(m_intervalValidator);
    layout->addLayout(labelled(QStringLiteral("Check Interval (10 - 1000 sec)"), m_interval, this));
    layout->addSpacing(6);

    m_start = field(this, QStringLiteral("95"), QString());
    m_stop = field(this, QStringLiteral("90"), QString());
    // Both percentages share one validator, which knows only the range. That start must exceed
    // stop is checked in isValid.
    m_percentValidator = new QIntValidator(10, 99, this);
    m_start->setValidator(m_percentValidator);
    m_stop->setValidator(m_percentValidator);
    auto* row4 = new QHBoxLayout;
    row4->addLayout(labelled(QStringLiteral("Start Clean (10-99%)"), m_start, this));
    row4->addLayout(labelled(QStringLiteral("Stop Clean (10-99%)"), m_stop, this));
    layout->addLayout(row4);
    layout->addSpacing(15);

    m_ftp = new wxCheckBox(this, QStringLiteral("Enable FTP Transfer"));
    m_ftp->setFont(audit::interFont(10, 57));
    layout->addWidget(m_ftp);
    layout->addSpacing(10);

    m_ftpServer = field(this, QString(), QStringLiteral("192.168.1.200"));
    m_ftpServer->setValidator(new QRegularExpressionValidator(hostChars, m_ftpServer));
    m_ftpPort = field(this, QStringLiteral("21"), QStringLiteral("21"));
    m_ftpPort->setFixedWidth(100);
    m_ftpPortValidator = new QIntValidator(1, 65535, this);
    m_ftpPort->setValidator(m_ftpPortValidator);
    auto* row6 = new QHBoxLayout;
    row6->addLayout(labelled(QStringLiteral("FTP Server IP"), m_ftpServer, this));
    row6->addLayout(labelled(QStringLiteral("Port"), m_ftpPort, this));
    layout->addLayout(row6);
    layout->addSpacing(6);

    m_user = field(this, QString(), QStringLiteral("ftp_user"));
    m_password = field(this, QString(), QString(8, QChar(0x2022)));
    // The password is shown hidden and never offered for copying.
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setContextMenuPolicy(Qt::NoContextMenu);
    auto* row7 = new QHBoxLayout;
    row7->addLayout(labelled(QStringLiteral("Username"), m_user, this));
    row7->addLayout(labelled(QStringLiteral("Password"), m_password, this));
    layout->addLayout(row7);
    layout->addStretch();

    auto* row8 = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setStyleSheet(QStringLiteral(
        "background-color:transparent; color:#f25555; font-family:'Inter'; font-size:15px; font-weight:400; padding: "
        "5px;"));
    m_defaults = new wxButtonGreen(QStringLiteral("Load Defaults"), this);
    row8->addWidget(m_status);
    row8->addStretch();
    row8->addWidget(m_defaults);
    layout->addLayout(row8);

    connect(m_diskGuard, &QPushButton::toggled, this, &AuditSettings::onDiskGuardToggled);
    connect(m_ftp, &QPushButton::toggled, this, &AuditSettings::onFtpTransferToggled);
    // One slot serves all nine fields, as each change has the whole page judged again.
    for (QLineEdit* f : {m_address, m_port, m_interval, m_start, m_stop, m_ftpServer, m_ftpPort, m_user, m_password})
        connect(f, &QLineEdit::textChanged, this, &AuditSettings::onTextChanged);
    connect(m_defaults, &QPushButton::clicked, this, &AuditSettings::loadDefaults);

    m_diskGuard->setChecked(false);
    m_ftp->setChecked(false);
    // setChecked(false) sends no toggled signal for a box that is already off, so the dependent
    // widgets are disabled by hand. The address and port stay enabled, as they are needed with or
    // without the disk guard.
    for (QWidget* w : {static_cast<QWidget*>(m_interval), static_cast<QWidget*>(m_start),
                       static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_ftp),
                       static_cast<QWidget*>(m_ftpServer), static_cast<QWidget*>(m_ftpPort),
                       static_cast<QWidget*>(m_user), static_cast<QWidget*>(m_password)})
        w->setEnabled(false);
    // The address is still empty here, so the page starts as invalid.
    updateValidity();
}

void AuditSettings::setServerUrl(const QString& url)
{
    static const QRegularExpression form(QStringLiteral("^http://([^:]+):([0-9]{1,5})$"));
    const QRegularExpressionMatch m = form.match(url);
    if (!m.hasMatch())
        return;
    m_address->setText(m.captured(1));
    m_port->setText(m.captured(2));
}

// The guard's box is set before the FTP box, because turning the guard off also unchecks FTP; the
// other way round, a reported with_ftp could be lost. Every value that changes has the page judged
// again, so the last change decides what is shown.
void AuditSettings::setDiskGuardStatus(const Http::DtoDiskGuardStatus& status)
{
    // Remembered apart from the box, which the user may change: the save needs the reported state
    // to know whether a running guard must be stopped first.
    m_wasRunning = status.running;
    m_diskGuard->setChecked(status.running);
    m_interval->setText(QString::number(status.check_interval));
    m_start->setText(QString::number(status.start_clean_percent));
    m_stop->setText(QString::number(status.stop_clean_percent));
    m_ftp->setChecked(status.with_ftp);
    m_ftpServer->setText(QString::fromStdString(status.ftp_server));
    m_ftpPort->setText(QString::number(status.ftp_port));
    m_user->setText(QString::fromStdString(status.ftp_user));
    m_password->setText(QString::fromStdString(status.ftp_password));
}

// The getters hand out the text as it stands in the fields; turning it into numbers is left to the
// caller.
QString AuditSettings::serverAddress() const { return m_address->text(); }
QString AuditSettings::serverPort() const { return m_port->text(); }
QString AuditSettings::checkInterval() const { return m_interval->text(); }
QString AuditSettings::startCleanPercent() const { return m_start->text(); }
QString AuditSettings::stopCleanPercent() const { return m_stop->text(); }
QString AuditSettings::ftpServer() const { return m_ftpServer->text(); }
QString AuditSettings::ftpPort() const { return m_ftpPort->text(); }
QString AuditSettings::ftpUser() const { return m_user->text(); }
// Given with any spaces it holds: isValid trims a copy only to see whether something is there.
QString AuditSettings::ftpPassword() const { return m_password->text(); }
bool AuditSettings::isDiskGuardEnabled() const { return m_diskGuard->isChecked(); }
bool AuditSettings::isFtpTransferEnabled() const { return m_ftp->isChecked(); }

// Unchecking FTP here also runs onFtpTransferToggled, which disables the FTP fields. Checking the
// guard again enables the FTP box but leaves it unchecked.
void AuditSettings::onDiskGuardToggled(bool checked)
{
    for (QWidget* w : {static_cast<QWidget*>(m_interval), static_cast<QWidget*>(m_start),
                       static_cast<QWidget*>(m_stop), static_cast<QWidget*>(m_ftp)})
        w->setEnabled(checked);
    if (!checked)
        m_ftp->setChecked(false);
    updateValidity();
}

// Disabled fields keep their text, so the entries are back in use when the box is checked again.
void AuditSettings::onFtpTransferToggled(bool checked)
{
    for (QLineEdit* f : {m_ftpServer, m_ftpPort, m_user, m_password})
        f->setEnabled(checked);
    updateValidity();
}

// Sends the validity again after the wizard has turned "Save" off. Without it, a page that is
// already valid could not be saved until something was edited.
void AuditSettings::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateValidity();
}

void AuditSettings::onTextChanged(const QString&)
{
    updateValidity();
}

// The address, its port and the FTP server, user and password are left alone. As the guard is
// switched off, only the address and port then decide whether the page is valid.
void AuditSettings::loadDefaults()
{
    m_diskGuard->setChecked(false);
    m_interval->setText(QStringLiteral("50"));
    m_start->setText(QStringLiteral("95"));
    m_stop->setText(QStringLiteral("90"));
    m_ftp->setChecked(false);
    m_ftpPort->setText(QStringLiteral("21"));
}

// The signal is sent on every call, even when the result is the same, because the wizard may have
// changed the button in between.
void AuditSettings::updateValidity()
{
    const bool valid = isValid();
    m_status->setText(valid ? QString() : QStringLiteral("Invalid Settings!"));
    emit setNextButtonEnabled(valid);
}

// Works in two steps: the pattern asks for at least two labels joined by dots, or "localhost"
// where allowed, then names made only of numbers must be IPv4 addresses. "audit.local" passes,
// while a single label such as "server1" does not.
bool AuditSettings::isAcceptableHost(const QString& text, bool allowLocalhost)
{
    static const QRegularExpression withLocalhost(QStringLiteral(
        "^(localhost|(?:[0-9]{1,3}\\.){3}[0-9]{1,3}|([a-zA-Z0-9\\-]+\\.)+[a-zA-Z0-9\\-]+)$"));
    static const QRegularExpression withoutLocalhost(
        QStringLiteral("^(([a-zA-Z0-9\\-]+\\.)+[a-zA-Z0-9\\-]+|(?:[0-9]{1,3}\\.){3}[0-9]{1,3})$"));
    if (!(allowLocalhost ? withLocalhost : withoutLocalhost).match(text).hasMatch())
        return false;
    // All labels numbers: an IPv4 address, four octets of 0 to 255.
    const QStringList labels = text.split(QLatin1Char('.'));
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    const bool numeric = std::all_of(labels.begin(), labels.end(),
                                     [](const QString& l) { return digits.match(l).hasMatch(); });
    if (!numeric)
        return true;
    return labels.size() == 4 &&
           std::all_of(labels.begin(), labels.end(), [](const QString& l) { return l.toInt() <= 255; });
}

// Goes from the address to the guard to FTP and stops at the first box that is off, so entries
// that are not in use cannot block "Save".
bool AuditSettings::isValid() const
{
    if (!isAcceptableHost(m_address->text(), true))
        return false;
    if (!acceptable(m_portValidator, m_port->text()))
        return false;
    if (!m_diskGuard->isChecked())
        return true;
    if (!acceptable(m_intervalValidator, m_interval->text()) || !acceptable(m_percentValidator, m_start->text()) ||
        !acceptable(m_percentValidator, m_stop->text()))
        return false;
    // Reached only with two acceptable numbers, so toInt cannot fail. Start 95 with stop 90
    // passes; 90 with 90 is refused, as cleaning needs a gap between its start and its end.
    if (m_start->text().toInt() <= m_stop->text().toInt())
        return false;
    if (!m_ftp->isChecked())
        return true;
    // "localhost" is refused for the FTP server, though it is allowed for the runtime. A user name
    // or password made only of spaces counts as missing.
    return isAcceptableHost(m_ftpServer->text(), false) && acceptable(m_ftpPortValidator, m_ftpPort->text()) &&
           !m_user->text().trimmed().isEmpty() && !m_password->text().trimmed().isEmpty();
}

} // namespace oxel_gui
