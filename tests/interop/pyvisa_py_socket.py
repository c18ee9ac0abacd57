"""PyVISA with the pyvisa-py backend uses kvr_sim's raw SCPI socket."""

import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import pyvisa  # noqa: E402
from kvr_sim_runner import KvrSim, check  # noqa: E402


def main(sim_path):
    with KvrSim(sim_path, "inst0=generic", "--reply", "MEAS:VOLT?=12.5") as sim:
        rm = pyvisa.ResourceManager("@py")
        resource = "TCPIP0::%s::5025::SOCKET" % sim.address
        check(resource in sim.resources, "the simulator did not print " + resource)
        inst = rm.open_resource(resource, read_termination="\n", write_termination="\n")
        inst.timeout = 5000
        identity = inst.query("*IDN?")
        print("identity:", identity)
        check(identity == "Corvane Sim,Generic,SIM00000,1.0.0.0", "*IDN? gave %r" % identity)
        check(inst.query("MEAS:VOLT?") == "12.5", "the configured reply did not come")
        data = inst.query("SIM:DATA? 5000")
        check(len(data) == 4999, "SIM:DATA? 5000 gave %d characters" % len(data))
        inst.write("NOT:A:COMMAND")
        check(inst.query("SYST:ERR?") == '-113,"Undefined header"', "the error queue missed the bad command")

        check(sim.control("fault inst0 mute") == "ok", "fault refused")
        inst.timeout = 300
        try:
            inst.query("*IDN?")
            check(False, "a muted instrument answered")
        except pyvisa.errors.VisaIOError as error:
            check(error.error_code == pyvisa.constants.StatusCode.error_timeout, "expected a time-out")
        inst.close()
        rm.close()
        check(sim.stop() == 0, "kvr_sim did not exit cleanly")
    print("ok")


if __name__ == "__main__":
    main(sys.argv[1])
