"""PyVISA with the pyvisa-py backend talks VXI-11 to kvr_sim: the portmapper
lookup, identity, a long answer read in full, and a time-out on a muted
instrument."""

import os
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyvisa  # noqa: E402
from kvr_sim_runner import KvrSim, check  # noqa: E402


def main(sim_path):
    with KvrSim(sim_path, "inst0=generic", "inst1=generic") as sim:
        rm = pyvisa.ResourceManager("@py")
        resource = "TCPIP0::%s::inst0::INSTR" % sim.address
        check(resource in sim.resources, "the simulator did not print " + resource)
        inst = rm.open_resource(resource)
        inst.timeout = 5000
        identity = inst.query("*IDN?")
        print("identity:", identity.strip())
        check(identity == "Corvane Sim,Generic,SIM00000,1.0.0.0\n", "*IDN? gave %r" % identity)

        inst.write("SIM:DATA? 5000")
        data = inst.read_raw()
        check(len(data) == 5000 and data.endswith(b"\n"), "SIM:DATA? 5000 gave %d bytes" % len(data))

        other = rm.open_resource("TCPIP0::%s::inst1::INSTR" % sim.address)
        other.timeout = 5000
        check(other.query("*IDN?").startswith("Corvane Sim,Generic,SIM00001"), "inst1 answered wrongly")
        check(sim.control("links inst1") == "1", "inst1 should have one link")

        check(sim.control("fault inst0 mute") == "ok", "fault refused")
        inst.timeout = 500
        started = time.monotonic()
        try:
            inst.query("*IDN?")
            check(False, "a muted instrument answered")
        except pyvisa.errors.VisaIOError as error:
            print("muted:", error)
            check(error.error_code == pyvisa.constants.StatusCode.error_timeout,
                  "expected a time-out, got %s" % error)
        check(time.monotonic() - started < 5, "the time-out took too long")

        check(sim.control("fault inst0 clear") == "ok", "clear refused")
        inst.timeout = 5000
        check(inst.query("*OPC?") == "1\n", "no answer after clear")
        inst.close()
        other.close()
        rm.close()
        check(sim.stop() == 0, "kvr_sim did not exit cleanly")
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
