"""PyVISA, a VISA client we did not write, loads our VISA shared library in
place of a vendor's and talks to kvr_sim through it: this holds our C ABI,
the calls PyVISA makes beyond the program's own (viParseRsrcEx, the
termination-character attributes, the event calls on close) and our status
codes to a standard."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyvisa  # noqa: E402
from pyvisa import constants  # noqa: E402
from kvr_sim_runner import KvrSim, check  # noqa: E402


def main(sim_path, library):
    with KvrSim(sim_path, "inst0=generic") as sim:
        rm = pyvisa.ResourceManager(library)
        instr_name = "TCPIP0::%s::inst0::INSTR" % sim.address

        info = rm.resource_info(instr_name)
        check(info.interface_type == constants.InterfaceType.tcpip, "interface %s" % (info,))
        check(info.resource_class == "INSTR", "class %s" % (info,))

        instr = rm.open_resource(instr_name, read_termination="\n", write_termination="\n")
        instr.timeout = 5000
        identity = instr.query("*IDN?")
        check(identity.count(",") == 3, "*IDN? gave %r" % identity)

        # Longer than one read: PyVISA reads on while our library says more follows.
        instr.write("SIM:DATA? 5000")
        data = instr.read_raw()
        check(len(data) == 5000, "SIM:DATA? 5000 gave %d bytes" % len(data))

        check(sim.control("fault inst0 mute") == "ok", "fault refused")
        instr.timeout = 400
        check(instr.timeout == 400, "time-out not kept")
        started = time.monotonic()
        try:
            instr.query("*IDN?")
            check(False, "a muted instrument answered")
        except pyvisa.errors.VisaIOError as error:
            check(error.error_code == constants.StatusCode.error_timeout, "expected a time-out, got %s" % error)
        check(time.monotonic() - started < 5, "the time-out took too long")
        check(sim.control("fault inst0 clear") == "ok", "clear refused")
        instr.close()

        socket_name = next(name for name in sim.resources if name.endswith("::SOCKET"))
        sock = rm.open_resource(socket_name, read_termination="\n", write_termination="\n")
        sock.timeout = 5000
        check(sock.query("*IDN?") == identity, "the socket answered differently")
        # A raw socket has no END: its answers end at the termination character, and say so.
        sock.write("*OPC?")
        data, status = rm.visalib.read(sock.session, 1024)
        check(data == b"1\n", "*OPC? gave %r" % data)
        check(status == constants.StatusCode.success_termination_character_read, "the read ended with %r" % status)
        sock.close()

        try:
            rm.open_resource("TCPIP0::%s::inst9::INSTR" % sim.address)
            check(False, "an unknown device opened")
        except pyvisa.errors.VisaIOError as error:
            check(error.error_code == constants.StatusCode.error_resource_not_found, "got %s" % error)

        rm.close()
        check(sim.stop() == 0, "kvr_sim did not exit cleanly")
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
