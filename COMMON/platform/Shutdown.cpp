/*
 * Asks the login manager to power the machine off with a PowerOff call over the system D-Bus
 * through sd-bus, and turns a failed connection or call into an error text when the caller asks
 * for one.
 */
#include "Shutdown.h"

#include <systemd/sd-bus.h>

#include <cstring>

namespace platform {

bool RequestPowerOff(std::string* error) {
    sd_bus* bus = nullptr;
    int result = sd_bus_open_system(&bus);
    if (result < 0) {
        if (error != nullptr)
            *error = std::strerror(-result);
        return false;
    }
    sd_bus_error failure = SD_BUS_ERROR_NULL;
    sd_bus_message* reply = nullptr;
    // false: do not ask the user interactively for authorisation.
    result =
        sd_bus_call_method(bus, "org.freedesktop.login1", "/org/freedesktop/login1",
                           "org.freedesktop.login1.Manager", "PowerOff", &failure, &reply, "b", 0);
    // A failed call gives the bus error's own message when it has one; sd-bus answers negative
    // errno values, hence strerror(-result).
    if (result < 0 && error != nullptr)
        *error = failure.message != nullptr ? failure.message : std::strerror(-result);
    // Freed on success and failure alike before the result is answered.
    sd_bus_error_free(&failure);
    sd_bus_message_unref(reply);
    sd_bus_flush_close_unref(bus);
    return result >= 0;
}

} // namespace platform
