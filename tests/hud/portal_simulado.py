#!/usr/bin/python3
# A stand-in desktop portal with global shortcuts, for the hotkeys' tests: it owns org.freedesktop.portal.Desktop
# on the session bus of DBUS_SESSION_BUS_ADDRESS and answers as a real portal does (the request's Response on the
# path made of the caller's unique name and its handle token, after the call's reply), or in one of the ways a
# portal can go wrong, chosen by the arguments:
#   --sin-registro          no org.freedesktop.host.portal.Registry (older portals)
#   --sin-atajos            no GlobalShortcuts interface
#   --antes                 each Response is sent before the call's own reply
#   --codigo-sesion=N       the session request answers code N
#   --codigo-atajos=N       the bind request answers code N
#   --sesion=texto          "session_handle" as a string holding the path
#   --sesion=mala           "session_handle" as a string that is no object path
#   --sesion=ninguna        no "session_handle" in the results
#   --respuesta-rara        the session's Response has the body (s)
#   --callado               no Response to the session request, ever
# Whatever it was asked is kept in order and handed to the test by org.corvalen.Prueba.Registro (a JSON text);
# org.corvalen.Prueba.Activar(session, id) sends an activation ("" for the session it opened).
import json
import sys

import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

opciones = {}
for a in sys.argv[1:]:
    clave, _, valor = a.lstrip("-").partition("=")
    opciones[clave] = valor

RUTA = "/org/freedesktop/portal/desktop"
ATAJOS = "org.freedesktop.portal.GlobalShortcuts"
registro = []
sesion_abierta = [""]


def simple(v):
    if isinstance(v, dbus.Dictionary):
        return {str(k): simple(x) for k, x in v.items()}
    if isinstance(v, (dbus.Array, dbus.Struct, list, tuple)):
        return [simple(x) for x in v]
    if isinstance(v, (dbus.Boolean,)):
        return bool(v)
    if isinstance(v, (dbus.Byte, dbus.Int16, dbus.Int32, dbus.Int64, dbus.UInt16, dbus.UInt32, dbus.UInt64)):
        return int(v)
    return str(v)


def parte(remitente):
    return remitente.lstrip(":").replace(".", "_")


class Peticion(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="ua{sv}")
    def Response(self, codigo, resultados):
        pass


class PeticionRara(dbus.service.Object):
    @dbus.service.signal("org.freedesktop.portal.Request", signature="s")
    def Response(self, texto):
        pass


def responder(bus, remitente, token, enviar):
    ruta = RUTA + "/request/" + parte(remitente) + "/" + token
    if opciones.get("antes") is not None:
        enviar(ruta)
    else:
        GLib.idle_add(lambda: (enviar(ruta), False)[1])


class Registro(dbus.service.Object):
    @dbus.service.method("org.freedesktop.host.portal.Registry", in_signature="sa{sv}", out_signature="",
                         sender_keyword="remitente")
    def Register(self, app, opciones_, remitente=None):
        registro.append({"metodo": "Register", "remitente": str(remitente), "args": [str(app), simple(opciones_)]})


def conectar_atajos(clase, bus):
    class Atajos(clase):
        @dbus.service.method(ATAJOS, in_signature="a{sv}", out_signature="o", sender_keyword="remitente")
        def CreateSession(self, opciones_, remitente=None):
            registro.append({"metodo": "CreateSession", "remitente": str(remitente), "args": [simple(opciones_)]})
            token = str(opciones_["handle_token"])
            sesion = RUTA + "/session/" + parte(remitente) + "/" + str(opciones_["session_handle_token"])
            sesion_abierta[0] = sesion
            modo = opciones.get("sesion")
            if modo == "texto":
                resultados = {"session_handle": dbus.String(sesion)}
            elif modo == "mala":
                resultados = {"session_handle": dbus.String("no/es una ruta")}
            elif modo == "ninguna":
                resultados = {}
            else:
                resultados = {"session_handle": dbus.ObjectPath(sesion)}
            codigo = int(opciones.get("codigo-sesion") or 0)

            def enviar(ruta):
                if opciones.get("respuesta-rara") is not None:
                    PeticionRara(bus, ruta).Response("hola")
                else:
                    Peticion(bus, ruta).Response(dbus.UInt32(codigo), dbus.Dictionary(resultados, signature="sv"))

            if opciones.get("callado") is None:
                responder(bus, remitente, token, enviar)
            return dbus.ObjectPath(RUTA + "/request/" + parte(remitente) + "/" + token)

        @dbus.service.method(ATAJOS, in_signature="oa(sa{sv})sa{sv}", out_signature="o", sender_keyword="remitente")
        def BindShortcuts(self, sesion, atajos, padre, opciones_, remitente=None):
            registro.append({"metodo": "BindShortcuts", "remitente": str(remitente),
                             "args": [str(sesion), simple(atajos), str(padre), simple(opciones_)]})
            token = str(opciones_["handle_token"])
            codigo = int(opciones.get("codigo-atajos") or 0)
            responder(bus, remitente, token,
                      lambda ruta: Peticion(bus, ruta).Response(dbus.UInt32(codigo),
                                                                dbus.Dictionary({}, signature="sv")))
            return dbus.ObjectPath(RUTA + "/request/" + parte(remitente) + "/" + token)

        @dbus.service.signal(ATAJOS, signature="osta{sv}")
        def Activated(self, sesion, id_, cuando, opciones_):
            pass

        @dbus.service.signal(ATAJOS, signature="osta{sv}")
        def Deactivated(self, sesion, id_, cuando, opciones_):
            pass

    return Atajos


class Prueba(dbus.service.Object):
    def __init__(self, bus, escritorio):
        super().__init__(bus, "/prueba")
        self.escritorio = escritorio

    @dbus.service.method("org.corvalen.Prueba", in_signature="", out_signature="s")
    def Registro(self):
        return json.dumps(registro)

    @dbus.service.method("org.corvalen.Prueba", in_signature="ss", out_signature="")
    def Activar(self, sesion, id_):
        s = dbus.ObjectPath(sesion or sesion_abierta[0])
        self.escritorio.Activated(s, id_, dbus.UInt64(1234), dbus.Dictionary({}, signature="sv"))
        # A release follows every press; it must change nothing.
        self.escritorio.Deactivated(s, id_, dbus.UInt64(1300), dbus.Dictionary({}, signature="sv"))


def main():
    dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
    bus = dbus.SessionBus()
    base = dbus.service.Object if opciones.get("sin-registro") is not None else Registro
    if opciones.get("sin-atajos") is not None:
        escritorio = base(bus, RUTA)
    else:
        escritorio = conectar_atajos(base, bus)(bus, RUTA)
    Prueba(bus, escritorio)
    nombre = dbus.service.BusName("org.freedesktop.portal.Desktop", bus)  # noqa: F841 (kept for the name)
    GLib.MainLoop().run()


main()
