#!/usr/bin/python3
# A stand-in desktop portal with the file chooser only, for the end-to-end tests that choose a folder: the
# program runs with GTK_USE_PORTAL=1, so its folder dialog becomes a request to this portal, which answers with
# the folder the test names. Typing into GTK's own dialog from outside raced its inline completion on a busy
# machine, and a mangled path was chosen.
#   portal_carpetas.py CARPETA
# Owns org.freedesktop.portal.Desktop on the session bus of DBUS_SESSION_BUS_ADDRESS and then writes
# CARPETA/listo. Each OpenFile appends its title to CARPETA/titulos and waits for CARPETA/respuesta (written
# whole, by a rename): the folder it answers with, as a real portal does (the request's Response, sent to the
# caller alone, on the path made of its unique name and its handle token, after the call's reply). With
# GTK_USE_PORTAL set, GLib also asks the portal for proxies and the network's state and GTK for its settings:
# it answers as a desktop with no proxy, a full connection and nothing set does.
import os
import sys
import urllib.parse

import dbus
import dbus.lowlevel
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

RUTA = "/org/freedesktop/portal/desktop"
SELECTOR = "org.freedesktop.portal.FileChooser"
carpeta = sys.argv[1]
cuenta = [0]


class Escritorio(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, RUTA)
        self.bus = bus

    # GTK chooses folders through the portal only from version 3 of its file chooser.
    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="ss", out_signature="v")
    def Get(self, interfaz, nombre):
        if nombre == "version":
            return dbus.UInt32(3 if interfaz == SELECTOR else 1, variant_level=1)
        raise dbus.exceptions.DBusException("sin " + nombre, name="org.freedesktop.DBus.Error.UnknownProperty")

    @dbus.service.method(dbus.PROPERTIES_IFACE, in_signature="s", out_signature="a{sv}")
    def GetAll(self, interfaz):
        return dbus.Dictionary({"version": dbus.UInt32(3 if interfaz == SELECTOR else 1)}, signature="sv")

    @dbus.service.method("org.freedesktop.portal.ProxyResolver", in_signature="s", out_signature="as")
    def Lookup(self, uri):
        return dbus.Array(["direct://"], signature="s")

    @dbus.service.method("org.freedesktop.portal.NetworkMonitor", in_signature="", out_signature="b")
    def GetAvailable(self):
        return True

    @dbus.service.method("org.freedesktop.portal.NetworkMonitor", in_signature="", out_signature="b")
    def GetMetered(self):
        return False

    @dbus.service.method("org.freedesktop.portal.NetworkMonitor", in_signature="", out_signature="u")
    def GetConnectivity(self):
        return dbus.UInt32(4)

    @dbus.service.method("org.freedesktop.portal.NetworkMonitor", in_signature="", out_signature="a{sv}")
    def GetStatus(self):
        return dbus.Dictionary({"available": True, "metered": False, "connectivity": dbus.UInt32(4)}, signature="sv")

    @dbus.service.method("org.freedesktop.portal.NetworkMonitor", in_signature="su", out_signature="b")
    def CanReach(self, anfitrion, puerto):
        return True

    @dbus.service.signal("org.freedesktop.portal.NetworkMonitor", signature="")
    def changed(self):
        pass

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="as", out_signature="a{sa{sv}}")
    def ReadAll(self, espacios):
        return dbus.Dictionary({}, signature="sa{sv}")

    @dbus.service.method("org.freedesktop.portal.Settings", in_signature="ss", out_signature="v")
    def Read(self, espacio, clave):
        raise dbus.exceptions.DBusException("sin " + clave, name="org.freedesktop.portal.Error.NotFound")

    @dbus.service.method(SELECTOR, in_signature="ssa{sv}", out_signature="o", sender_keyword="remitente")
    def OpenFile(self, padre, titulo, opciones, remitente=None):
        cuenta[0] += 1
        token = str(opciones.get("handle_token", "prueba%d" % cuenta[0]))
        ruta = RUTA + "/request/" + remitente.lstrip(":").replace(".", "_") + "/" + token
        with open(os.path.join(carpeta, "titulos"), "a", encoding="utf-8") as f:
            f.write(str(titulo) + "\n")
        respuesta = os.path.join(carpeta, "respuesta")

        def mirar():
            try:
                with open(respuesta, encoding="utf-8") as f:
                    elegida = f.read()
            except FileNotFoundError:
                return True
            os.unlink(respuesta)
            uri = "file://" + urllib.parse.quote(elegida)
            # Sent to the caller alone, as the desktop's portal does: GTK takes the answer without a match rule.
            mensaje = dbus.lowlevel.SignalMessage(ruta, "org.freedesktop.portal.Request", "Response")
            mensaje.set_destination(remitente)
            mensaje.append(dbus.UInt32(0), dbus.Dictionary({"uris": dbus.Array([uri], signature="s")}, signature="sv"),
                           signature="ua{sv}")
            self.bus.send_message(mensaje)
            return False

        GLib.timeout_add(50, mirar)
        return dbus.ObjectPath(ruta)


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    Escritorio(bus)
    nombre = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)  # noqa: F841 (kept for the name)
    with open(os.path.join(carpeta, "listo"), "w", encoding="utf-8"):
        pass
    GLib.MainLoop().run()


main()
