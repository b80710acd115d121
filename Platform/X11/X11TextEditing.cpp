#include "Platform/X11/X11TextEditing.h"

#include "Platform/X11/DBusValue.h"
#include "Platform/X11/X11Accessibility.h"

#include <QCoroDBusPendingCall>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QDBusVariant>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace {

const QString accessibleInterface = QStringLiteral("org.a11y.atspi.Accessible");
const QString applicationInterface = QStringLiteral("org.a11y.atspi.Application");
const QString textInterface = QStringLiteral("org.a11y.atspi.Text");
const QString editableTextInterface = QStringLiteral("org.a11y.atspi.EditableText");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString rootPath = QStringLiteral("/org/a11y/atspi/accessible/root");

// A call's arguments (built outside the co_await expression: g++ 12 rejects a braced list there).
template <typename... Values> QList<QVariant> arguments(const Values &...values) {
    return QList<QVariant>{QVariant::fromValue(values)...};
}

// One call, sent and awaited; the reply's arguments, or nothing on any error.
QCoro::Task<std::optional<QList<QVariant>>> send(QString connectionName, QString service, QString path,
                                                 QString interface, QString method, QList<QVariant> arguments) {
    QDBusConnection connection(connectionName);
    if (!connection.isConnected())
        co_return std::nullopt;
    QDBusMessage message = QDBusMessage::createMethodCall(service, path, interface, method);
    message.setArguments(arguments);
    const QDBusMessage reply =
        co_await connection.asyncCall(message, Clock::toMilliseconds(X11TextEditing::callTimeout));
    if (reply.type() != QDBusMessage::ReplyMessage)
        co_return std::nullopt;
    co_return reply.arguments();
}

QCoro::Task<std::optional<QVariant>> property(QString connectionName, QString service, QString path, QString interface,
                                              QString name) {
    const std::optional<QList<QVariant>> reply = co_await send(connectionName, service, path, propertiesInterface,
                                                               QStringLiteral("Get"), arguments(interface, name));
    if (!reply || reply->isEmpty())
        co_return std::nullopt;
    co_return unwrapVariant(reply->constFirst());
}

std::optional<std::int64_t> integer(const QVariant &value) {
    bool ok = false;
    const qlonglong number = value.toLongLong(&ok);
    if (!ok || value.metaType() == QMetaType::fromType<QString>())
        return std::nullopt;
    return number;
}

bool yes(const std::optional<QList<QVariant>> &reply) {
    return reply && !reply->isEmpty() && reply->constFirst().metaType() == QMetaType::fromType<bool>() &&
           reply->constFirst().toBool();
}

class AtspiEditableField final : public EditableField {
public:
    AtspiEditableField(QString connection, X11Accessibility::BusObject object, bool editable, bool countsUtf16)
        : m_connection(std::move(connection)), m_object(std::move(object)), m_editable(editable), m_utf16(countsUtf16) {
    }

    bool canEdit() const override { return m_editable; }
    bool canSelect() const override { return true; }
    std::int64_t length(const QString &text) const override {
        return m_utf16 ? text.size() : std::int64_t(text.toUcs4().size());
    }

    QCoro::Task<std::optional<std::int64_t>> characterCount() override {
        const std::optional<QVariant> count = co_await property(m_connection, m_object.service, m_object.path,
                                                                textInterface, QStringLiteral("CharacterCount"));
        if (!count)
            co_return std::nullopt;
        co_return integer(*count);
    }
    QCoro::Task<std::optional<QString>> text(std::int64_t start, std::int64_t end) override {
        const std::optional<QList<QVariant>> reply =
            co_await call(textInterface, QStringLiteral("GetText"), arguments(int(start), int(end)));
        if (!reply || reply->isEmpty() || reply->constFirst().metaType() != QMetaType::fromType<QString>())
            co_return std::nullopt;
        co_return reply->constFirst().toString();
    }
    QCoro::Task<std::optional<TextRange>> selection() override {
        const std::optional<QList<QVariant>> count =
            co_await call(textInterface, QStringLiteral("GetNSelections"), arguments());
        if (!count || count->isEmpty())
            co_return std::nullopt;
        if (count->constFirst().toInt() > 0) {
            const std::optional<QList<QVariant>> first =
                co_await call(textInterface, QStringLiteral("GetSelection"), arguments(0));
            if (!first || first->size() < 2)
                co_return std::nullopt;
            std::int64_t start = first->at(0).toInt();
            std::int64_t end = first->at(1).toInt();
            if (start > end)
                std::swap(start, end);
            co_return TextRange{start, end - start};
        }
        const std::optional<QVariant> caret = co_await property(m_connection, m_object.service, m_object.path,
                                                                textInterface, QStringLiteral("CaretOffset"));
        const std::optional<std::int64_t> at = caret ? integer(*caret) : std::nullopt;
        if (!at)
            co_return std::nullopt;
        co_return TextRange{*at, 0};
    }
    QCoro::Task<bool> deleteText(std::int64_t start, std::int64_t end) override {
        if (!m_editable)
            co_return false;
        co_return yes(
            co_await call(editableTextInterface, QStringLiteral("DeleteText"), arguments(int(start), int(end))));
    }
    QCoro::Task<bool> insertText(std::int64_t position, QString text) override {
        if (!m_editable)
            co_return false;
        // The length is the toolkit's: Qt's bridge cuts the text to it in UTF-16 units, the
        // others hand it to their toolkit as the UTF-8 byte count.
        const int length = m_utf16 ? int(text.size()) : int(text.toUtf8().size());
        co_return yes(
            co_await call(editableTextInterface, QStringLiteral("InsertText"), arguments(int(position), text, length)));
    }
    QCoro::Task<bool> setSelection(std::int64_t start, std::int64_t end) override {
        if (yes(co_await call(textInterface, QStringLiteral("SetSelection"), arguments(0, int(start), int(end)))))
            co_return true;
        // a field with nothing selected has no selection 0 to move
        co_return yes(co_await call(textInterface, QStringLiteral("AddSelection"), arguments(int(start), int(end))));
    }

private:
    QCoro::Task<std::optional<QList<QVariant>>> call(QString interface, QString method, QList<QVariant> arguments) {
        return send(m_connection, m_object.service, m_object.path, std::move(interface), std::move(method),
                    std::move(arguments));
    }

    QString m_connection;
    X11Accessibility::BusObject m_object;
    bool m_editable;
    bool m_utf16;
};

} // namespace

X11TextEditing::X11TextEditing(X11Accessibility &accessibility) : m_accessibility(accessibility) {}

QCoro::Task<std::shared_ptr<EditableField>> X11TextEditing::field(AXElementRef element) {
    if (!element)
        co_return std::shared_ptr<EditableField>();
    const std::optional<X11Accessibility::BusObject> object = X11Accessibility::busObject(*element);
    const QString connection = m_accessibility.busConnectionName();
    if (!object || connection.isEmpty())
        co_return std::shared_ptr<EditableField>();
    const std::optional<QList<QVariant>> interfaces = co_await send(
        connection, object->service, object->path, accessibleInterface, QStringLiteral("GetInterfaces"), arguments());
    if (!interfaces || interfaces->isEmpty())
        co_return std::shared_ptr<EditableField>();
    const QStringList offered = interfaces->constFirst().toStringList();
    if (!offered.contains(textInterface))
        co_return std::shared_ptr<EditableField>();
    const std::optional<QVariant> toolkit =
        co_await property(connection, object->service, rootPath, applicationInterface, QStringLiteral("ToolkitName"));
    if (!toolkit)
        co_return std::shared_ptr<EditableField>();
    const bool qt = toolkit->toString() == QLatin1String("Qt");
    co_return std::shared_ptr<EditableField>(
        std::make_shared<AtspiEditableField>(connection, *object, offered.contains(editableTextInterface), qt));
}
