#!/usr/bin/env python3
"""Whole-program tests of the real setup.exe under Wine.

The scenarios of run_e2e.py, played on the 32-bit setup.exe in a Wine prefix (code page 932) on a
private X display: the window driver (windowdriver.exe with windowhook.dll) starts the setup,
reads every window it shows and answers it as the script says, and writes the same transcript as
the layer's scripted front end does natively. The example installation is made as natively
(scripts/make-example, its tools run under Wine), reached through the prefix's drive C:
("C:\\Game", "C:\\Setup" are links into the scenario's scratch folder); the records are written
by recordtool.exe into the prefix's application-data folder.

When a native build with the setup is given (--native), each scenario is also played natively
and the transcripts of the two runs are compared, run by run. Where they differ, the scenario
fails, unless the difference is a known one listed in KNOWN_DIFFERENCES with its reason.

Checks of the program itself come after the scenarios: its imports, manifest and resources
(objdump -p), and that no library planted beside it is loaded.

  run_e2e_wine.py --build WIN32_BUILD --source SOURCE [--native NATIVE_BUILD] [-k NAME]
  run_e2e_wine.py --build WIN32_BUILD --source SOURCE --timing N
      start to the question box, setup.exe against a program that only shows the same box
  run_e2e_wine.py --build WIN32_BUILD --source SOURCE --memory N
      peak resident set up to the question box, setup.exe against the same program
  run_e2e_wine.py --build WIN32_BUILD --source SOURCE --demo DIR [--pictures DIR]
      a full run on an example installation in DIR, with a picture of each window

One prefix (WIN32_BUILD/wineprefix-e2e) and one Xvfb serve every scenario of a run.
"""
import argparse
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time
import traceback
from xml.sax.saxutils import quoteattr, escape

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import run_e2e as e2e  # noqa: E402  (the shared scenarios and expectations)

TIMEOUT = e2e.TIMEOUT
SETUP = 'C:\\Setup'

# Scenarios whose transcripts differ between Wine and the layer for a reason that is not a defect
# of the layer: the reason, and a pattern of the transcript parts that are left out of the
# comparison.
KNOWN_DIFFERENCES = {
    'not_enough_space_keeps_the_dialog': (
        'Wine cannot be told a drive\'s free bytes: under Wine the add-on is made larger than '
        'the free space instead, so the sizes shown differ',
        re.compile(r'static 101[45] "[^"]*"')),
}

# The free space of a drive that no scenario states is the disk's real one, which other programs
# change between the two runs: compared as a figure, not by its value.
FREE_SPACE = re.compile(r'(static 1015 )"[0-9]+ MB"')

WINE_ENV = {
    'WINEARCH': 'win32',
    'WINEDEBUG': '-all',
    'LANG': 'ja_JP.UTF-8',
    'LC_ALL': 'ja_JP.UTF-8',
    'WINEDLLOVERRIDES': 'mscoree,mshtml=;winemenubuilder.exe=d;winedbg.exe=d',
}


def windows_path(posix):
    """A path of this machine as Wine names it (drive Z: is /)."""
    return 'Z:' + os.path.abspath(posix).replace('/', '\\')


def registry_file(path, keys):
    """Writes a .reg file (version 5, UTF-16) of {key: {name or '@': text}}."""
    lines = ['Windows Registry Editor Version 5.00', '']
    for key, values in keys.items():
        lines.append('[%s]' % key)
        for name, value in values.items():
            quoted = value.replace('\\', '\\\\').replace('"', '\\"')
            lines.append(('@' if name == '@' else '"%s"' % name) + '="%s"' % quoted)
        lines.append('')
    with open(path, 'w', encoding='utf-16') as f:
        f.write('\r\n'.join(lines) + '\r\n')


class Wine:
    """The prefix and the private X display that every scenario of a run shares."""

    def __init__(self, build, scratch):
        self.build = build
        self.scratch = scratch
        self.prefix = os.path.join(build, 'wineprefix-e2e')
        self.env = dict(os.environ, WINEPREFIX=self.prefix, **WINE_ENV)
        self.xvfb = None
        self.setup_exe = self.exe('setup', 'setup.exe')

    def exe(self, *parts):
        return os.path.join(self.build, *parts)

    def start(self):
        if not os.environ.get('DISPLAY') or os.environ.get('MS_WINE_PRIVATE_DISPLAY', '1') == '1':
            read, write = os.pipe()
            self.xvfb = subprocess.Popen(
                ['Xvfb', '-displayfd', str(write), '-screen', '0', '1280x1024x24',
                 '-nolisten', 'tcp'], pass_fds=(write,), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write)
            with os.fdopen(read) as f:
                number = f.readline().strip()
            if not number:
                raise RuntimeError('Xvfb did not start')
            self.env['DISPLAY'] = ':' + number
        self.prepare_prefix()
        self.start_server()
        self.install_opener()

    def start_server(self):
        """One server for the whole run, kept until stop(), with the prefix's services up: they
        would otherwise be started by the first program run, and keep its output pipes open."""
        subprocess.run(['wineserver', '-p'], env=self.env, check=True)
        self.run('cmd', '/c', 'exit', stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)

    def stop(self):
        subprocess.run(['wineserver', '-k'], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-w'], env=self.env, stderr=subprocess.DEVNULL)
        if self.xvfb:
            self.xvfb.send_signal(signal.SIGTERM)
            self.xvfb.wait()

    def run(self, *args, **kwargs):
        return subprocess.run(['wine'] + list(args), env=self.env, **kwargs)

    def restart(self):
        """A new server, so that the drive configuration is read again."""
        subprocess.run(['wineserver', '-k'], env=self.env, stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-w'], env=self.env, stderr=subprocess.DEVNULL)
        self.start_server()

    def prepare_prefix(self):
        mark = os.path.join(self.prefix, '.ms-e2e-ready')
        if os.path.exists(mark):
            return
        os.makedirs(self.prefix, exist_ok=True)
        subprocess.run(['wineboot', '--init'], env=self.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-w'], env=self.env)
        opener = '"C:\\ms-opener\\docopener.exe" "%1"'
        reg = os.path.join(self.scratch, 'prefix.reg')
        registry_file(reg, {
            # Dialogs asking for the Japanese system fonts get the installed IPA Gothic.
            'HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements': {
                'ＭＳ Ｐゴシック': 'IPAPGothic', 'ＭＳ ゴシック': 'IPAGothic',
                'MS PGothic': 'IPAPGothic', 'MS Gothic': 'IPAGothic',
                'MS UI Gothic': 'IPAPGothic', 'MS Shell Dlg': 'IPAPGothic'},
            # No window manager on Xvfb: Wine draws the frames.
            'HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver': {'Decorated': 'N', 'Managed': 'N'},
            # Documents go to our opener, which records them.
            'HKEY_CLASSES_ROOT\\.txt': {'@': 'txtfile'},
            'HKEY_CLASSES_ROOT\\.url': {'@': 'InternetShortcut'},
            'HKEY_CLASSES_ROOT\\txtfile\\shell\\open\\command': {'@': opener},
            'HKEY_CLASSES_ROOT\\txtfile\\shell\\edit\\command': {'@': opener},
            'HKEY_CLASSES_ROOT\\InternetShortcut\\shell\\open\\command': {'@': opener},
        })
        self.run('regedit', '/S', windows_path(reg), check=True, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
        subprocess.run(['wineserver', '-w'], env=self.env)
        with open(mark, 'w'):
            pass

    @property
    def drive_c(self):
        return os.path.join(self.prefix, 'drive_c')

    @property
    def appdata(self):
        found = [p for p in glob.glob(os.path.join(self.drive_c, 'users', '*', 'AppData',
                                                   'Roaming'))
                 if os.sep + 'Public' + os.sep not in p]
        if len(found) != 1:
            raise RuntimeError('no application-data folder in the prefix: %r' % found)
        return found[0]

    def install_opener(self):
        folder = os.path.join(self.drive_c, 'ms-opener')
        os.makedirs(folder, exist_ok=True)
        shutil.copy(self.exe('tests', 'e2e', 'docopener.exe'), folder)

    def set_drive_type(self, letter, kind):
        """Declares a drive's type ('cdrom', ...), or the default again with None."""
        reg = os.path.join(self.scratch, 'drive.reg')
        lines = ['Windows Registry Editor Version 5.00', '',
                 '[HKEY_LOCAL_MACHINE\\Software\\Wine\\Drives]',
                 '"%s:"=%s' % (letter, '"%s"' % kind if kind else '-'), '']
        with open(reg, 'w', encoding='utf-16') as f:
            f.write('\r\n'.join(lines) + '\r\n')
        self.run('regedit', '/S', windows_path(reg), check=True, stdout=subprocess.DEVNULL,
                 stderr=subprocess.DEVNULL)
        self.restart()

    def link(self, name, target):
        """Makes drive C:'s NAME lead to `target` (a link of this run's own, replaced freely)."""
        path = os.path.join(self.drive_c, name)
        if os.path.islink(path):
            os.unlink(path)
        elif os.path.lexists(path):
            raise RuntimeError('%s exists in the prefix and is not our link' % path)
        if target:
            os.symlink(target, path)

    def fault_lines(self, stderr):
        return [l for l in stderr.decode('utf-8', 'replace').splitlines()
                if l.startswith('wine:') or 'Unhandled' in l or ':err:' in l or
                'fault' in l.lower() or 'loaddll' in l]


class ToolShim:
    """A folder laid out like a native build for scripts/make-example, whose tools run the win32
    ones under Wine (arguments in code page 932 are handed to Wine as text)."""

    def __init__(self, folder, wine):
        self.folder = folder
        os.makedirs(os.path.join(folder, 'tools'))
        os.makedirs(os.path.join(folder, 'examples', 'installer'))
        for tool in ('packtool', 'recordtool'):
            path = os.path.join(folder, 'tools', tool)
            with open(path, 'w') as f:
                f.write('#!/usr/bin/env python3\n'
                        'import os, sys\n'
                        'args = [os.fsencode(a).decode("cp932") for a in sys.argv[1:]]\n'
                        'os.execvp("wine", ["wine", %r] + args)\n'
                        % wine.exe('tools', tool + '.exe'))
            os.chmod(path, 0o755)
        shutil.copy(wine.exe('examples', 'installer', 'exampleinstaller.exe'),
                    os.path.join(folder, 'examples', 'installer', 'exampleinstaller'))


class WineInstallation(e2e.Installation):
    """The example installation and the runs of the real setup.exe on it under Wine."""

    def __init__(self, root, wine, shim, source):
        self.root = root
        self.wine = wine
        self.build = wine.build
        self.source = source
        self.cleanups = []
        # A fresh record file: recordtool.exe writes it into the prefix.
        shutil.rmtree(os.path.join(wine.appdata, 'Tamber'), ignore_errors=True)
        subprocess.run([os.path.join(source, 'scripts', 'make-example'), root, shim.folder],
                       check=True, env=wine.env, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        # The scenarios find the record file where natively: root/appdata.
        os.rmdir(os.path.join(root, 'appdata'))
        os.symlink(wine.appdata, os.path.join(root, 'appdata'))
        self.setup_dir = os.path.join(root, 'C', 'Setup')
        self.game = os.path.join(root, 'C', 'Game')
        shutil.copy(wine.setup_exe, os.path.join(self.setup_dir, 'setup.exe'))
        wine.link('Game', self.game)
        wine.link('Setup', self.setup_dir)
        self.opened = os.path.join(wine.drive_c, 'ms-opener', 'opened.log')
        if os.path.exists(self.opened):
            os.remove(self.opened)
        self.env = wine.env
        self.runs = 0
        self.transcripts = []

    def finish(self):
        for cleanup in reversed(self.cleanups):
            cleanup()

    def tool(self, name, *args):
        subprocess.run(['wine', self.wine.exe('tools', name + '.exe')] +
                       [a.decode('cp932') if isinstance(a, bytes) else a for a in args],
                       env=self.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)

    def driver_command(self, script_file, transcript, *options, program='setup.exe',
                       argument=None):
        command = ['wine', self.wine.exe('tests', 'e2e', 'windowdriver.exe'),
                   '--folder', SETUP, '--timeout', str(TIMEOUT)] + list(options)
        command += [windows_path(script_file), windows_path(transcript), program]
        return command + ([argument] if argument else [])

    def new_run(self, script):
        """The script file (written) and the transcript file of the next driven run."""
        self.runs += 1
        script_file = self.path('script%d.txt' % self.runs)
        transcript = self.path('transcript%d.txt' % self.runs)
        with open(script_file, 'w') as f:
            f.write(script)
        return script_file, transcript

    def start(self, script, *options, **popen):
        script_file, transcript = self.new_run(script)
        process = subprocess.Popen(
            self.driver_command(script_file, transcript, *options,
                                program=SETUP + '\\setup.exe'),
            env=self.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE, **popen)
        return process, transcript

    def ended(self, process, transcript, out, err):
        """The exit code of a driven run; a hang or a crash fails with what the driver and Wine
        reported."""
        text = e2e.read_text(transcript)
        report = out.decode('utf-8', 'replace').replace('\r', '')
        if 'timeout' in report:
            raise AssertionError('the setup did not end within %d s and was killed; '
                                 'transcript so far:\n%s' % (TIMEOUT, text))
        match = re.search(r'^exit (\S+)$', report, re.M)
        if not match:
            raise AssertionError('the driver failed (%s): %s %s' % (process.returncode, report,
                                                                    err.decode('utf-8', 'replace')))
        code = int(match.group(1), 0)
        if code >= 0xC0000000:
            raise AssertionError('setup.exe crashed (exit 0x%08X): %s\ntranscript so far:\n%s'
                                 % (code, '\n'.join(self.wine.fault_lines(err)), text))
        return code, text

    def run(self, script):
        process, transcript = self.start(script, stdin=subprocess.DEVNULL)
        out, err = process.communicate(timeout=TIMEOUT + 60)
        code, text = self.ended(process, transcript, out, err)
        self.transcripts.append(text)
        return code, text

    def hold_mutex_command(self, name):
        return ['wine', self.wine.exe('tests', 'e2e', 'holdmutex.exe'), name.decode('cp932')]

    def declare_cdrom(self, letter):
        self.wine.set_drive_type(letter, 'cdrom')
        self.cleanups.append(lambda: self.wine.set_drive_type(letter, None))

    def leave_free_bytes(self, letter, free):
        # Wine shows the real free space of the file system: make the add-on larger than that
        # instead (a sparse file, so nothing is written).
        stat = os.statvfs(self.path('C', 'Setup', 'Voice'))
        with open(self.path('C', 'Setup', 'Voice', 'voice2.pak'), 'r+b') as f:
            f.truncate(stat.f_bavail * stat.f_frsize + (1 << 30))
        return None

    def start_waiting_at_question(self):
        process, transcript = self.start('box answer no\nbox answer ok\n', '--hold', 'yes',
                                         stdin=subprocess.PIPE)
        line = process.stdout.readline()
        if not line.startswith(b'ready'):
            out, err = process.communicate(timeout=TIMEOUT + 60)
            raise AssertionError('the first instance showed no question: %r %r %r'
                                 % (line + out, err, e2e.read_text(transcript)))

        def release():
            out, err = process.communicate(b'\n', timeout=TIMEOUT + 60)
            code, text = self.ended(process, transcript, out, err)
            e2e.expect_in_order(text, *e2e.question_box('answer no'))
            return code
        return release

    def documents_opened(self, count):
        deadline = time.monotonic() + TIMEOUT
        while (e2e.read_bytes(self.opened) or b'').count(b'\n') < count:
            if time.monotonic() > deadline:
                raise AssertionError('opened: %r' % e2e.read_bytes(self.opened))
            time.sleep(0.05)
        pairs = []
        for line in e2e.read_bytes(self.opened).decode('cp932').splitlines():
            folder, document = line.split('|', 1)
            pairs.append((relative_windows(folder), relative_windows(document)))
        return sorted(pairs)


def relative_windows(path):
    """A Windows path below C:\\Setup as a relative path of this machine ('.' the folder)."""
    if path.lower() == SETUP.lower():
        return '.'
    if path.lower().startswith(SETUP.lower() + '\\'):
        return path[len(SETUP) + 1:].replace('\\', os.sep)
    return path


# Checks of setup.exe itself, played once after the scenarios.

SYSTEM_LIBRARIES = {'kernel32.dll', 'user32.dll', 'gdi32.dll', 'shell32.dll', 'shlwapi.dll',
                    'comctl32.dll', 'winmm.dll', 'ole32.dll', 'advapi32.dll', 'msvcrt.dll'}


def check_setup_exe_imports_manifest_and_resources(wine, scratch):
    dump = subprocess.run(['objdump', '-p', wine.setup_exe], check=True,
                          stdout=subprocess.PIPE).stdout.decode('utf-8', 'replace')
    imported = sorted({m.lower() for m in re.findall(r'DLL Name: (\S+)', dump)})
    assert imported, 'no imports found:\n' + dump
    foreign = [name for name in imported if name not in SYSTEM_LIBRARIES]
    e2e.expect_equal(foreign, [], 'imported libraries that are not system libraries '
                                  '(imports: %s)' % ', '.join(imported))
    # The resource directory: the manifest (type 24, id 1), dialogs (type 5) 101, 104 and 106,
    # bitmap (type 2) 103.
    resources = resource_ids(dump)
    for kind, ident in ((24, 1), (5, 101), (5, 104), (5, 106), (2, 103)):
        assert ident in resources.get(kind, ()), \
            'resource %d of type %d missing: %r' % (ident, kind, resources)


def resource_ids(dump):
    """{type id: [name ids]} from the resource directory that objdump -p prints: a type's entry
    is indented by three blanks, a name's by five."""
    found = {}
    kind = None
    in_resources = False
    for line in dump.splitlines():
        if 'Resource Directory section' in line:
            in_resources = True
            continue
        match = re.match(r'^[0-9a-f]+( +)Entry: ID: 0x([0-9a-f]+)', line) if in_resources else None
        if not match:
            continue
        depth, ident = len(match.group(1)), int(match.group(2), 16)
        if depth == 3:
            kind = ident
            found[kind] = []
        elif depth == 5 and kind is not None:
            found[kind].append(ident)
    return found


# Libraries that the setup and the system libraries it uses load by name once it runs (found with
# WINEDEBUG=+loaddll, and the usual targets of planting on Windows). Wine keeps its own copies of
# system libraries first; on Windows the first copy on the search path wins, which the test asks
# Wine to do for these names ("native, then builtin"). Not planted: the static imports and what
# the system loads while the program is being loaded (winmm, imm32, version, ...): they are
# resolved before any code of the program runs, and the imports check keeps them to system
# libraries.
PLANTED_NAMES = ['uxtheme.dll', 'dwmapi.dll', 'cryptbase.dll', 'profapi.dll',
                 'propsys.dll', 'msimg32.dll', 'shfolder.dll', 'userenv.dll', 'wininet.dll',
                 'apphelp.dll', 'secur32.dll', 'setupapi.dll', 'riched20.dll', 'dbghelp.dll',
                 'netapi32.dll', 'mpr.dll', 'sspicli.dll', 'wtsapi32.dll', 'oleacc.dll']


def planted_library_loads(inst):
    """Plants the recording library beside setup.exe under every name, runs a question and the
    menu to its end, and answers the program paths that loaded one, by library name."""
    planted = inst.wine.exe('tests', 'e2e', 'plantedlibrary.dll')
    for name in PLANTED_NAMES:
        shutil.copy(planted, os.path.join(inst.setup_dir, name))
    overrides = ','.join(n[:-4] for n in PLANTED_NAMES) + '=n,b'
    inst.env = dict(inst.env, WINEDLLOVERRIDES=inst.env['WINEDLLOVERRIDES'] + ';' + overrides,
                    WINEDEBUG=os.environ.get('MS_PLANTED_WINEDEBUG', inst.env['WINEDEBUG']))
    inst.run('box answer no\nbox answer ok\n')
    inst.run('box fail\ndialog 101 press 1003\ndialog 104 press 1001\ndialog 106 press 3\n'
             'dialog 101 press 1006\ndialog 101 press 1005\ndialog 101 close\n')
    loaded = {}
    for name in PLANTED_NAMES:
        log = e2e.read_bytes(os.path.join(inst.setup_dir, name + '.loaded'))
        if log:
            loaded[name] = sorted(set(log.decode('cp932').splitlines()))
    return loaded


def check_no_planted_library_is_loaded(inst):
    loaded = planted_library_loads(inst)
    print('    planted libraries loaded: %d %r' % (len(loaded), loaded))
    e2e.expect_equal(loaded, {}, 'libraries loaded from the setup\'s own folder')


def programs_left(wine, *names):
    """Wine processes of this prefix still running one of the programs."""
    left = []
    for pid in filter(str.isdigit, os.listdir('/proc')):
        try:
            with open('/proc/%s/environ' % pid, 'rb') as f:
                environ = f.read().split(b'\0')
            with open('/proc/%s/cmdline' % pid, 'rb') as f:
                command = f.read().replace(b'\0', b' ').decode('utf-8', 'replace')
        except OSError:
            continue
        if ('WINEPREFIX=' + wine.prefix).encode() in environ and \
                any(name.lower() in command.lower() for name in names):
            left.append(command)
    return left


def check_driver_ends_a_hung_run_and_leaves_nothing_running(inst):
    # The installer shows a box nobody answers: the setup waits for it for ever.
    shutil.copy(inst.wine.exe('tests', 'e2e', 'questionbox.exe'),
                os.path.join(inst.setup_dir, 'Installer', 'install.exe'))
    script = inst.path('hang.txt')
    with open(script, 'w') as f:
        f.write('box answer yes\n')
    command = inst.driver_command(script, inst.path('hang-transcript.txt'),
                                  program=SETUP + '\\setup.exe')
    command[command.index('--timeout') + 1] = '15'
    started = time.monotonic()
    run = subprocess.run(command, env=inst.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         timeout=TIMEOUT)
    elapsed = time.monotonic() - started
    report = run.stdout.decode().replace('\r', '')
    e2e.expect_equal(run.returncode, 1, 'driver exit code')
    assert 'timeout 15' in report, report
    transcript = e2e.read_text(inst.path('hang-transcript.txt'))
    e2e.expect_in_order(transcript, *e2e.question_box('answer yes'),
                        '! the program did not end within 15 s and was killed')
    assert elapsed < 15 + 30, 'the driver took %.0f s' % elapsed
    e2e.expect_equal(programs_left(inst.wine, 'setup.exe', 'install.exe'), [],
                     'programs left running')


def check_driver_reports_a_crash_with_wines_fault_line(inst):
    script = inst.path('crash.txt')
    with open(script, 'w') as f:
        f.write('box answer yes\n')
    shutil.copy(inst.wine.exe('tests', 'e2e', 'questionbox.exe'), inst.setup_dir)
    process = subprocess.Popen(
        inst.driver_command(script, inst.path('crash-transcript.txt'),
                            program=SETUP + '\\questionbox.exe', argument='crash'),
        env=inst.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    out, err = process.communicate(timeout=TIMEOUT)
    try:
        inst.ended(process, inst.path('crash-transcript.txt'), out, err)
    except AssertionError as failure:
        message = str(failure)
    else:
        raise AssertionError('a crash was not reported: %r %r' % (out, err))
    assert 'crashed (exit 0xC0000005)' in message, message
    assert 'Unhandled page fault' in message, 'Wine\'s fault line is missing: ' + message
    assert '! steps left: box answer yes' in message, message


def check_driver_reports_an_unexpected_window(inst):
    # The script waits for the menu, the setup asks its question first.
    process, transcript = inst.start('dialog 101 press 1003\n', stdin=subprocess.DEVNULL)
    out, err = process.communicate(timeout=TIMEOUT + 60)
    e2e.expect_equal(process.returncode, 1, 'driver exit code')
    code, text = inst.ended(process, transcript, out, err)
    e2e.expect_equal(code, 0, 'exit code of the setup')
    e2e.expect_in_order(text, 'box "%s"' % e2e.QUESTION_CAPTION,
                        '! expected dialog 101 press 1003 (line 1), got a message box')


WINE_ONLY = [
    ('driver_ends_a_hung_run_and_leaves_nothing_running',
     check_driver_ends_a_hung_run_and_leaves_nothing_running),
    ('driver_reports_a_crash_with_wines_fault_line',
     check_driver_reports_a_crash_with_wines_fault_line),
    ('driver_reports_an_unexpected_window', check_driver_reports_an_unexpected_window),
    ('no_planted_library_is_loaded', check_no_planted_library_is_loaded)]


def compare(name, wine_transcripts, native_transcripts):
    """Fails when a run's transcript differs between the targets beyond a known difference."""
    known = KNOWN_DIFFERENCES.get(name)
    if len(wine_transcripts) != len(native_transcripts):
        raise AssertionError('Wine made %d runs, the layer %d' % (len(wine_transcripts),
                                                                 len(native_transcripts)))
    differed = False
    for i, (w, n) in enumerate(zip(wine_transcripts, native_transcripts), 1):
        w, n = FREE_SPACE.sub(r'\1"<free> MB"', w), FREE_SPACE.sub(r'\1"<free> MB"', n)
        differed = differed or w != n
        if known:
            w, n = known[1].sub('<known difference>', w), known[1].sub('<known difference>', n)
        if w != n:
            import difflib
            diff = '\n'.join(difflib.unified_diff(n.splitlines(), w.splitlines(), 'layer',
                                                  'Wine', lineterm=''))
            raise AssertionError('run %d: the transcripts of Wine and of the layer differ (a '
                                 'defect of the layer unless Windows is documented to differ '
                                 'from Wine):\n%s' % (i, diff))
    if known and not differed:
        raise AssertionError('the known difference is no longer seen: remove its mark (%s)'
                             % known[0])


def play(options, wine, shim, scratch):
    results = []
    native = options.native if options.native and os.path.exists(
        os.path.join(options.native, 'setup', 'setup')) else None
    if not native:
        print('(no native build with the setup: the transcripts are not compared)')
    scenarios = [(n, fn, True) for n, fn in e2e.SCENARIOS] + \
        [(n, fn, False) for n, fn in WINE_ONLY]
    for name, scenario, comparable in scenarios:
        if options.only not in name:
            continue
        started = time.monotonic()
        notes = []
        inst = None
        try:
            inst = WineInstallation(os.path.join(scratch, name), wine, shim, options.source)
            try:
                scenario(inst)
            finally:
                inst.finish()
            if comparable and native:
                twin = e2e.Installation(os.path.join(scratch, name + '-native'), native,
                                        options.source)
                scenario(twin)
                compare(name, inst.transcripts, twin.transcripts)
                if name in KNOWN_DIFFERENCES:
                    notes.append('known difference: ' + KNOWN_DIFFERENCES[name][0])
            error = None
        except Exception:
            error = traceback.format_exc()
        elapsed = time.monotonic() - started
        results.append((name, error, elapsed))
        print('%-60s %s (%.1f s)' % (name, 'ok' if error is None else 'FAILED', elapsed))
        for note in notes:
            print('    ' + note)
        if error:
            print(error)
    for name, check in [('setup_exe_imports_manifest_and_resources',
                         check_setup_exe_imports_manifest_and_resources)]:
        if options.only not in name:
            continue
        started = time.monotonic()
        try:
            check(wine, scratch)
            error = None
        except Exception:
            error = traceback.format_exc()
        results.append((name, error, time.monotonic() - started))
        print('%-60s %s' % (name, 'ok' if error is None else 'FAILED'))
        if error:
            print(error)
    return results


def against_the_box(name, runs, warm_up, options, wine, shim, scratch, measure):
    """setup.exe against questionbox.exe (a program that shows only the same question box, from
    an example installation of its own), alternately, `runs` times each: the medians and every
    figure. `measure(program, command, argument)` gives one run's figure; `command(*options)`
    is the window driver's command line for that run, answering the box."""
    inst = WineInstallation(os.path.join(scratch, name), wine, shim, options.source)
    question = inst.path('question.txt')
    with open(question, 'wb') as f:
        f.write(e2e.sj(e2e.QUESTION_CAPTION) + b'\n' +
                e2e.sj(e2e.QUESTION_TEXT.replace('\\r\\n', '\r\n')))
    shutil.copy(wine.exe('tests', 'e2e', 'questionbox.exe'), inst.setup_dir)
    programs = [('setup.exe', 'box answer no\nbox answer ok\n', None),
                ('questionbox.exe', 'box answer no\n', windows_path(question))]
    figures = {program: [] for program, _, _ in programs}

    def run(program, script, argument):
        script_file = inst.path('%s-script.txt' % name)
        with open(script_file, 'w') as f:
            f.write(script)

        def command(*driver_options):
            return inst.driver_command(script_file, inst.path('%s-transcript.txt' % name),
                                       *driver_options, program=SETUP + '\\' + program,
                                       argument=argument)
        return measure(program, command)

    if warm_up:
        for program in programs:
            run(*program)
    for _ in range(runs):
        for program in programs:
            figures[program[0]].append(run(*program))
    return (statistics.median(figures['setup.exe']), statistics.median(figures['questionbox.exe']),
            figures)


def print_against_the_box(title, unit, form, setup, box, figures):
    print(title)
    for program, median in (('setup.exe', setup), ('questionbox.exe', box)):
        print('  %-16s %s %s  (all: %s)' % (program, form % median, unit, ', '.join(
            (form % v).strip() for v in figures[program])))


def timing(options, wine, shim, scratch):
    """Start to the question box: setup.exe against questionbox.exe, alternately, N times each."""
    def ready(program, command):
        out = subprocess.run(command(), env=wine.env, stdout=subprocess.PIPE,
                             stderr=subprocess.DEVNULL,
                             timeout=TIMEOUT + 60).stdout.decode().replace('\r', '')
        match = re.search(r'^ready ([0-9.]+)$', out, re.M)
        if not match:
            raise AssertionError('%s: no window: %s' % (program, out))
        return float(match.group(1))

    setup, box, figures = against_the_box('timing', options.timing, True, options, wine, shim,
                                          scratch, ready)
    print_against_the_box('start to the question box under Wine, median of %d runs each:'
                          % options.timing, 'ms', '%7.1f', setup, box, figures)
    print('  ratio            %7.2f  (goal <= 1.3)' % (setup / box))
    return 0


def wine_processes(name):
    """The processes running the Windows program `name` (a file name), by their command lines."""
    found = []
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open('/proc/%s/cmdline' % entry, 'rb') as f:
                first = f.read().split(b'\0')[0].decode('utf-8', 'replace')
        except OSError:
            continue
        if re.split(r'[\\/]', first)[-1].lower() == name.lower():
            found.append(int(entry))
    return found


def peak_resident_kb(pid):
    with open('/proc/%d/status' % pid) as f:
        for line in f:
            if line.startswith('VmHWM:'):
                return int(line.split()[1])
    raise AssertionError('no VmHWM for process %d' % pid)


def memory(options, wine, shim, scratch):
    """Peak resident set of setup.exe and of questionbox.exe, each read from /proc while the
    program waits at its question box, N runs each."""
    def peak(program, command):
        process = subprocess.Popen(command('--hold', 'yes'), env=wine.env,
                                   stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                   stderr=subprocess.DEVNULL)
        try:
            line = process.stdout.readline().decode()
            if not line.startswith('ready'):
                raise AssertionError('%s: no window: %s' % (program, line))
            pids = wine_processes(program)
            if len(pids) != 1:
                raise AssertionError('%s: %d processes of that name' % (program, len(pids)))
            return peak_resident_kb(pids[0])
        finally:
            process.communicate(b'\n', timeout=TIMEOUT + 60)

    setup, box, figures = against_the_box('memory', options.memory, False, options, wine, shim,
                                          scratch, peak)
    print_against_the_box('peak resident set at the question box under Wine, median of %d runs '
                          'each:' % options.memory, 'kB', '%7d', setup, box, figures)
    print('  setup.exe above the bare box: %d kB' % (setup - box))
    return 0


DEMO_SCRIPTS = [
    ('the question, answered No', 'box answer no\nbox answer ok\n'),
    ('the question cannot be shown: the menu, the edition and the location to the installer, '
     'and back', 'box fail\ndialog 101 press 1003\ndialog 104 press 1001\ndialog 106 press 3\n'
     'dialog 101 press 1003\ndialog 104 press 1005\ndialog 101 press 2\n'),
]


def window_names(transcript):
    """A short name for each window the transcript shows, in order."""
    names = []
    for line in transcript.splitlines():
        match = re.match(r'^(dialog (\d+)|box) "', line)
        if match:
            names.append('dialog-%s' % match.group(2) if match.group(2) else 'box')
    return names


def demo(options, wine, shim, scratch):
    root = os.path.abspath(options.demo)
    if os.path.exists(root):
        if not os.path.exists(os.path.join(root, '.example-installation')):
            raise SystemExit('demo: %s exists and is not an example installation' % root)
    inst = WineInstallation(root, wine, shim, options.source)
    pictures = os.path.abspath(options.pictures or os.path.join(root, 'screenshots'))
    os.makedirs(pictures, exist_ok=True)
    number = 0
    for title, script in DEMO_SCRIPTS:
        script_file, transcript = inst.new_run(script)
        shots = inst.path('shots%d' % inst.runs)
        os.makedirs(shots, exist_ok=True)
        process = subprocess.run(
            inst.driver_command(script_file, transcript, '--shots', windows_path(shots),
                                program=SETUP + '\\setup.exe'),
            env=wine.env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        text = e2e.read_text(transcript)
        print('== %s: what setup.exe showed' % title)
        print(text, end='')
        for i, name in enumerate(window_names(text), 1):
            bmp = os.path.join(shots, '%02d.bmp' % i)
            if not os.path.exists(bmp):
                continue
            number += 1
            png = os.path.join(pictures, 'wine-%02d-%s.png' % (number, name))
            subprocess.run(['convert', bmp, png], check=True)
            print('   picture: %s' % png)
        if process.returncode != 0:
            print('(the driver reported a failure: %s)' % process.stdout.decode().strip())
    print("== the installer's log (C:\\Setup\\Installer\\install.log)")
    log = inst.installer_log()
    print(log.decode('cp932') if log else '(the installer did not run)', end='')
    return 0


def write_report(results):
    report_folder = os.environ.get('GTEST_OUTPUT', '')
    if not report_folder.startswith('xml:'):
        return
    folder = report_folder[4:]
    if re.match(r'^[A-Za-z]:\\', folder):  # the win32 preset names it for Wine
        folder = folder[2:].replace('\\', '/') if folder[0] in 'zZ' else None
    if not folder:
        return
    failed = sum(1 for _, error, _ in results if error)
    with open(os.path.join(folder, 'e2e_wine.xml'), 'w') as f:
        f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
        f.write('<testsuites tests="%d" failures="%d">\n' % (len(results), failed))
        f.write('<testsuite name="e2e_wine" tests="%d" failures="%d">\n' % (len(results), failed))
        for name, error, elapsed in results:
            f.write('<testcase name=%s classname="e2e_wine" time="%.3f">' % (quoteattr(name),
                                                                           elapsed))
            if error:
                f.write('<failure message="failed">%s</failure>' % escape(error))
            f.write('</testcase>\n')
        f.write('</testsuite>\n</testsuites>\n')


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('--native', default='')
    parser.add_argument('-k', dest='only', default='')
    parser.add_argument('--timing', type=int, default=0)
    parser.add_argument('--memory', type=int, default=0)
    parser.add_argument('--demo', default='')
    parser.add_argument('--pictures', default='')
    parser.add_argument('--keep', default='', help='a scratch folder to keep (must not exist)')
    parser.add_argument('--setup-exe', default='', help='another setup.exe to play the scenarios on')
    options = parser.parse_args()
    options.source = os.path.realpath(options.source)
    options.native = os.path.realpath(options.native) if options.native else ''
    build = os.path.realpath(options.build)
    # Ended from outside (a test time-out): leave through the clean-up below all the same.
    signal.signal(signal.SIGTERM, lambda *_: sys.exit(1))
    if options.keep:
        os.makedirs(options.keep)
    with tempfile.TemporaryDirectory(prefix='ms-e2e-wine-') as temporary:
        scratch = os.path.realpath(options.keep) if options.keep else temporary
        wine = Wine(build, scratch)
        if options.setup_exe:
            wine.setup_exe = os.path.realpath(options.setup_exe)
        wine.start()
        try:
            shim = ToolShim(os.path.join(scratch, 'shim'), wine)
            if options.timing:
                return timing(options, wine, shim, scratch)
            if options.memory:
                return memory(options, wine, shim, scratch)
            if options.demo:
                return demo(options, wine, shim, scratch)
            results = play(options, wine, shim, scratch)
        finally:
            wine.link('Game', None)
            wine.link('Setup', None)
            wine.stop()
    write_report(results)
    failed = sum(1 for _, error, _ in results if error)
    print('%d passed, %d failed' % (len(results) - failed, failed))
    return 1 if failed or not results else 0


if __name__ == '__main__':
    sys.exit(main())
