#include "Platform/Desktop.h"

#include "Platform/ServiceState.h"

#include <QStringDecoder>

Desktop::Desktop() : m_serviceState(std::make_unique<ServiceState>()) {}

Desktop::~Desktop() = default;

std::optional<QByteArray> PasteboardItem::value(const QString &type) const {
    for (const auto &[t, bytes] : data)
        if (t == type)
            return bytes;
    return std::nullopt;
}

void PasteboardItem::set(const QString &type, const QByteArray &bytes) {
    for (auto &[t, existing] : data) {
        if (t == type) {
            existing = bytes;
            return;
        }
    }
    data.append({type, bytes});
}

PasteboardItem PasteboardItem::text(const QString &text) {
    PasteboardItem item;
    item.set(Pasteboard::plainTextType, text.toUtf8());
    return item;
}

QCoro::Task<Pasteboard::Contents> Pasteboard::contents() { co_return Contents{items(), true}; }

QCoro::Task<std::optional<QString>> Pasteboard::readText() { co_return text(); }

QCoro::Task<bool> Pasteboard::landed(std::int64_t changeCount) { co_return this->changeCount() == changeCount; }

QCoro::Task<bool> Pasteboard::isHeldByFocusedWindow() { co_return false; }

QCoro::Task<bool> InputEvents::focusIsInFrontmost() { co_return true; }

QCoro::Task<bool> Pasteboard::handOverAtQuit(Clock::Duration) { co_return false; }

std::optional<QString> Pasteboard::text() const {
    for (const PasteboardItem &item : items()) {
        if (const auto bytes = item.value(plainTextType)) {
            // another application's bytes: refuse what isn't UTF-8 rather than guess
            QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
            QString text = decoder.decode(*bytes);
            if (decoder.hasError())
                return std::nullopt;
            return text;
        }
    }
    return std::nullopt;
}

std::optional<RunningApplication> Workspace::runningApplication(std::int32_t pid) const {
    for (const RunningApplication &app : runningApplications())
        if (app.pid == pid)
            return app;
    return std::nullopt;
}

QCoro::Task<AXResult> AXElement::copyParameterizedAttribute(const QString &, const AXValue &) const {
    co_return AXResult{AXError::attributeUnsupported, {}};
}
