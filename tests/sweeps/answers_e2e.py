"""The answers sweep: each question the sampler and the monitor ask the firmware tool,
answered once in each hostile form, at its first asking and at one mid-run, on a scripted
Raspberry Pi whose other answers are sound. Every gate a board can judge is given
(--fail-on, --max-temp, --min-input-volts where the board has the input): a gate blinded
for part of the load must say how much, or fail. The copy is a paced replay of a clean
intstress run's results (fixtures/sweep-launcher): the cases need its rhythm, not its load."""
import os
import shutil

from suite_e2e import ProgramTest, main
from sweep import BOARD_TOOLS, FIXTURES, SENSORS, Case, run_case, session_command, sweep

LIMIT = 5  # the seconds each question is given: the monitor's own, and the sampler's here
FORMS = ("sound", "empty", "garbled", "nul", "not-utf8", "huge", "slow-past", "slow-inside", "hanging", "lingering",
         "nonzero")
# Each question on a board that asks it, and the gates that board can judge.
PI5_GATES = ("--fail-on", "--max-temp", "--min-input-volts")
QUESTIONS = {
    "get_throttled": ("pi5", PI5_GATES),
    "measure_temp": ("pi5", PI5_GATES),
    "measure_clock arm": ("pi5", PI5_GATES),
    "pmic_read_adc": ("pi5", PI5_GATES),
    "pmic_read_adc EXT5V_V": ("pi5-rails-without-input", PI5_GATES),
    "measure_volts core": ("pi4", ("--fail-on", "--max-temp")),
}
GATE_ARGS = {"--fail-on": ["--fail-on", "any"], "--max-temp": ["--max-temp", "90"],
             "--min-input-volts": ["--min-input-volts", "4.5"]}
MEMORY = ["memory", "--seconds", "1", "--copies", "1", "--tool-time-limit", str(LIMIT), "--status-every", "1s"]
PACE = 0.6  # seconds a replayed test takes


def board_folder(root, board):
    """The board's answers: a Pi 5 and a Pi 4 as the sensors' fixtures hold them, and a Pi 5
    whose rails answer lacks the input, which is then asked by name."""
    if board != "pi5-rails-without-input":
        return os.path.join(SENSORS, "firmware", board)
    folder = os.path.join(root, board)
    shutil.copytree(os.path.join(SENSORS, "firmware", "pi5"), folder)
    rails = os.path.join(folder, "pmic_read_adc.txt")
    with open(rails) as handle:
        kept = [line for line in handle if "EXT5V_V" not in line]
    with open(rails, "w") as handle:
        handle.writelines(kept)
    return folder


def tools(run, board, question, form, at, replay):
    folder = os.path.join(run.root, "tools")
    os.makedirs(folder)
    shutil.copy(os.path.join(FIXTURES, "sweep-vcgencmd"), os.path.join(folder, "vcgencmd"))
    shutil.copy(os.path.join(BOARD_TOOLS, "scripted-vcgencmd"), os.path.join(folder, "scripted-vcgencmd"))
    shutil.copy(os.path.join(SENSORS, "firmware", "scripted-vcgencmd"), os.path.join(folder, "board-vcgencmd"))
    with open(os.path.join(folder, "profile"), "w") as handle:
        handle.write("0 50.0 1500 0x0\n")
    return {"PATH": folder + ":" + os.environ["PATH"], "SCRIPTED_BOARD": board_folder(run.root, board),
            "SUITE_SYSFS_ROOT": os.path.join(SENSORS, "sysfs", "pi5"), "SWEEP_QUESTION": question,
            "SWEEP_ANSWER": form, "SWEEP_AT": str(at), "SWEEP_LIMIT": str(LIMIT), "SWEEP_REPLAY": replay,
            "SWEEP_REPLAY_PACE": str(PACE)}


def answer_case(question, form, at, replay):
    board, gates = QUESTIONS[question]

    def prepare(run):
        case.env.update(tools(run, board, question, form, at, replay))

    def check(run):
        asked = os.path.join(run.root, "tools", "asked")
        times = 0
        if os.path.exists(asked):
            with open(asked) as handle:
                times = len(handle.read().splitlines())
        if times < at:
            return ["%s was asked %d times, never the %d-th: the case tried nothing" % (question, times, at)]
        return []

    args = MEMORY + [word for gate in gates for word in GATE_ARGS[gate]]
    case = Case("%s answered %s at asking %d" % (question, form, at), args, prepare=prepare, check=check,
                length=12, gates=gates)
    return case


def command_of(case, run):
    launcher = ["/usr/bin/python3", os.path.join(FIXTURES, "sweep-launcher")]
    # A cross build's emulator follows the replay's launcher: it runs the real programs.
    words = session_command(case, run)
    emulated = [word for word in words if word.startswith("--launcher=")]
    words = [word for word in words if not word.startswith("--launcher=")]
    return words + ["--launcher=" + " ".join(launcher + [w for e in emulated for w in e.split("=", 1)[1].split()])]


def recorded_copy(test):
    """A clean intstress copy's results file, from a real session on the scripted Pi 5."""
    keep = {}

    def prepare(run):
        case.env.update(tools(run, "pi5", "none", "sound", 1, ""))

    def check(run):
        with open(os.path.join(run.out, "logInt1.txt"), encoding="latin-1") as handle:
            keep["text"] = handle.read()
        return []

    case = Case("clean memory", MEMORY + ["--fail-on", "any", "--max-temp", "90", "--min-input-volts", "4.5"],
                prepare=prepare, check=check, length=20, gates=PI5_GATES)
    run, problems = run_case(case, lambda case, run: session_command(case, run))
    test.assertEqual((run.status, problems), (0, []), run.stdout + run.stderr)
    path = os.path.join(test.folder, "logInt1.txt")
    with open(path, "w", encoding="latin-1") as handle:
        handle.write(keep["text"])
    return path


class AnswersSweep(ProgramTest):
    def sweep_at(self, at):
        replay = recorded_copy(self)
        sweep(self, [answer_case(question, form, at, replay) for question in QUESTIONS for form in FORMS], command_of)


class AnswersFirst(AnswersSweep):
    def test_each_question_answered_hostile_at_its_first_asking(self):
        self.sweep_at(1)


class AnswersMidRun(AnswersSweep):
    def test_each_question_answered_hostile_once_mid_run(self):
        self.sweep_at(4)


if __name__ == "__main__":
    main()
