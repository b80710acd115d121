// Awaits the check must find (lines 3-8) and awaits it must leave alone (from line 11).
QCoro::Task<> planted(std::optional<QCoro::Task<bool>> read, bool ready) {
    const bool a = read ? co_await std::move(*read) : false;
    const bool b = ready && co_await other();
    const bool c = !ready || !co_await other();
    const bool d = ready ? false : (co_await other());
    const bool e = ready && check(co_await other(), 1);
    if (ready && co_await other())
        co_return;

    bool f = false;
    if (read)
        f = co_await std::move(*read);
    if (ready && f)
        f = co_await other();
    auto &&g = co_await other();
    const auto h = [](auto &&value) { return value; }(co_await other());
    const QString text = u"a ? b && c"_s + QString(co_await name());
    co_return check(co_await other(), ready);
}
