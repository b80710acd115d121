#include "Tavlo/Notifications.h"

Notifications &Notifications::center() {
    // never destroyed, so a request posted while the process winds down still finds it
    static Notifications *hub = new Notifications;
    return *hub;
}
