#!/usr/bin/python3
# A stand-in StatusNotifier watcher with a host registered, as a desktop with a tray runs one: it owns
# org.kde.StatusNotifierWatcher on the session bus of DBUS_SESSION_BUS_ADDRESS, takes the items that register
# and says a host shows them. Prints "listo" once it owns the name.
import os

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFAZ = "org.kde.StatusNotifierWatcher"


class Vigilante(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, "/StatusNotifierWatcher")
        self.elementos = []

    @dbus.service.method(INTERFAZ, in_signature="s", out_signature="", sender_keyword="remitente")
    def RegisterStatusNotifierItem(self, servicio, remitente=None):
        # An item names its object path or its bus name; the path is on the sender's connection.
        elemento = remitente + servicio if servicio.startswith("/") else servicio
        self.elementos.append(elemento)
        self.StatusNotifierItemRegistered(elemento)

    @dbus.service.method(INTERFAZ, in_signature="s", out_signature="")
    def RegisterStatusNotifierHost(self, servicio):
        pass

    @dbus.service.signal(INTERFAZ, signature="s")
    def StatusNotifierItemRegistered(self, elemento):
        pass

    @dbus.service.signal(INTERFAZ, signature="")
    def StatusNotifierHostRegistered(self):
        pass

    def propiedades(self):
        return {
            "RegisteredStatusNotifierItems": dbus.Array(self.elementos, signature="s"),
            "IsStatusNotifierHostRegistered": dbus.Boolean(True),
            "ProtocolVersion": dbus.Int32(0),
        }

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interfaz, nombre):
        return self.propiedades()[nombre]

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interfaz):
        return self.propiedades() if interfaz == INTERFAZ else {}


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
vigilante = Vigilante(bus)
nombre = dbus.service.BusName(INTERFAZ, bus)
# One write the test reads whole; then the test closes its end, and nothing more goes there.
os.write(1, b"listo\n")
os.dup2(os.open(os.devnull, os.O_WRONLY), 1)
GLib.MainLoop().run()
