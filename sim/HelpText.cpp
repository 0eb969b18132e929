// The simulator's usage text, kept apart from the parsing of what it
// describes.
#include <string>

#include "link/Line.h"
#include "sim/CommandLine.h"

namespace sim {

namespace {

// "9600, 14400, ... or 115200".
std::string RateChoices() {
  std::string list = BaudRateList();
  return list.replace(list.rfind(", "), 2, " or ");
}

}  // namespace

std::string HelpText() {
  return R"(Usage: korvelt-driver-sim [options]

Simulates the motor driver as a Modbus RTU slave on a pseudo-terminal, linked
as COMn in the ports folder, so that KORVELT_Demo can open it as that port.
Prints "korvelt-driver-sim: COMn -> DEVICE" when ready; serves until SIGINT
or SIGTERM, then removes the link.

Port:
  --com N                 COM number of the link (default 1)
  --ports DIR             ports folder (default $KORVELT_PORTS, else
                          ~/.korvelt/ports; created if missing)
  --tcp PORT              no COM link: listen on 127.0.0.1:PORT instead (0:
                          any free port) and serve one connection at a time
                          with raw bytes, like an RS-485 device server;
                          prints "korvelt-driver-sim: tcp 127.0.0.1:PORT"
                          when ready
  --modbus-tcp PORT       no COM link: listen on 127.0.0.1:PORT (0: any free
                          port) as a Modbus TCP gateway in front of the
                          driver, one connection at a time; the unit
                          identifier is the slave address, and a request
                          the driver leaves unanswered gets exception 0x0B;
                          prints "korvelt-driver-sim: modbus-tcp
                          127.0.0.1:PORT" when ready
  --address LIST          slave addresses 1..128 (default 1): one, or a list
                          such as 1,2,5-8 for a bus of drivers on the one
                          line, each with its own registers, motor and
                          procedures; a write to address 0 (broadcast) is
                          done by every driver and answered by none

Line:
  --baud N                )" + RateChoices() + R"(
  --parity P              none2 (no parity, 2 stop bits), odd or even (1 stop
                          bit)
                          Both default to the serial registers of the system
                          parameters (9600 none2 from the factory, 14400 even
                          with --edge-values) and set them when given. As on
                          the real driver, a change of those registers over
                          the line takes effect at the next start. A master
                          whose port is at another rate or parity is not
                          answered (on a pseudo-terminal, which carries no
                          parity, no parity with 1 stop bit looks like even).
  --any-settings          answer a master at any rate and parity
  --wire                  time the line as RS-485 at the baud rate: a request
                          ends its length in 11-bit characters after its first
                          byte, the answer starts the turnaround later and its
                          bytes leave one character time apart; faults such as
                          delay, pieces and split add to that
  --turnaround MS         time from the end of a request to the answer with
                          --wire (default 1); @LIST:MS for the drivers at
                          LIST only, e.g. --turnaround @2:60

Registers:
  --edge-values           parameter blocks start from values that are hard to
                          show and write back (14400 bit/s, a list value
                          beyond its items, floats that "%f" or "%g" cannot
                          carry, other bits beside check-box bits, reserved
                          registers set, torque-scaled preset speeds) instead
                          of factory defaults
  --model BYTES           the model registers hold these bytes (up to 16, the
                          rest zero) instead of KVB-4815-RS485-S

Identification (function 0x2B/0x0E):
  --object ID=BYTES       serve this object (ID 0..255, as 0x80 or 128)
                          instead of the driver's own list; repeat it for
                          more, in the order they are served; names come
                          from the ID, so two IDs of 7 and above share one
  --identification MODE   a firmware without identification: silent (no
                          answer at all) or exception=CODE
                          BYTES of --model and --object are taken as bytes,
                          with C escapes for any byte: \\ \n \r \t \e (ESC)
                          \0 and \xHH ("\xD0\xCD" is GBK, "\e[2J" clears a
                          terminal, "X\r\nY" holds a line break)

Motor and procedures:
  --learned               start with the motor learned (default: not learned,
                          motion commands answer exception 0x60)
  --learning-time S       length of a learning run in seconds (default 3)
  --learning-outcome R    success, failure or abort (default success)
  --stroke-time S         length of a stroke measurement in seconds (default 3)
  --stroke PULSES         travel between SQ1 and SQ2 (default 50000)
  --load F                shaft load 0..1 (default 0.2)
  --stall                 the rotor is blocked: a started motor stops with
                          "stall" after the stall stop time
  --hall-error            the Hall signals are invalid: motion stops at once

Faults on the answers:
  --fault KIND            one of
                            no-answer        requests are lost
                            bad-crc          answers carry a wrong CRC
                            wrong-address    answers come from another address
                            exception=CODE   requests are refused with CODE
                            pieces[=MS]      answers go out byte by byte, MS
                                             apart (default 3)
                            delay=MS         answers go out after MS (default 600)
                            garbage          noise bytes precede each answer
                            overlong         answers are padded past 256 bytes
                            lying-count[=N]  read answers claim N more data
                                             bytes than they carry (default 2)
                            wrong-count[=N]  read answers carry N more data
                                             bytes than asked for, N < 0
                                             fewer (default 2)
                            wrong-echo       write answers name the next
                                             register
                            any-address      requests to any slave address
                                             are answered
                            split[=MS]       answers stop halfway for MS
                                             (default 20)
                            ignore-writes    writes (0x06, 0x10) get their
                                             right answer but nothing is
                                             stored or done
                          @LIST:KIND puts it on the drivers at LIST only,
                          e.g. --fault @2:ignore-writes; the others keep the
                          fault given for all, if any
  --fault-count N         apply the fault to the next N requests only
                          (ignore-writes: the next N writes; default: to
                          every request); on a bus, to each driver's next N,
                          for every fault given

  --verbose               print every request and answer on stderr
  --help                  this text
  --version               print the version and exit
)";
}

}  // namespace sim
