#!/usr/bin/env python3
"""Whole-program tests of the native setup.

Each scenario makes a scratch copy of the example installation (scripts/make-example), changes
what the scenario needs, runs the setup program as a process with the layer's scripted front end
(MS_WIN32_UI=script:FILE) and checks the transcript of what it showed, its exit code, the
installer's log (byte for byte) and the files it left. Texts are code page 932 bytes.

The scenarios reach the system only through the Installation, so run_e2e_wine.py plays the same
scenarios on the real setup.exe under Wine with an Installation of its own.

  run_e2e.py --build BUILD --source SOURCE [-k NAME]

Writes a JUnit report beside the unit tests' ones when GTEST_OUTPUT names a folder
("xml:DIR/"), and prints 'N passed, N failed'.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import time
import traceback
from xml.sax.saxutils import quoteattr, escape

TIMEOUT = 120  # seconds a setup run may take before it counts as hung


def sj(text):
    """The code page 932 bytes of a text."""
    return text.encode('cp932')


# What the setup shows and passes on, as the example installation makes it.
APP = '星見の丘'
QUESTION_CAPTION = APP + '追加セットアップ'
QUESTION_TEXT = (APP + 'にボイスデータを追加します。\\r\\n'
                 'インストール先のフォルダにvoice2.pakをコピーします。\\r\\nよろしいですか？')
GAME_RUNNING = 'ゲーム起動中のため、セットアップが実行できません。\\nゲームを終了させてください。'
NO_BONUS = 'オフィシャル通販特典のインストールが確認できないため\\n修正パッチを適用することができません'
NOT_INSTALLING = '追加インストールせずに終了します'
CDROM = '読み取り専用のドライブが選択されています。\\n別のドライブを指定してください。'
NO_SPACE = 'ドライブの容量が不足しています。\\n別のドライブを指定してください。'
ALREADY_ADDED = 'すでに追加されています'
HIGH = APP + '(高解像度版)'
LOW = APP + '(低解像度版)'
INSTALLER = 'C:\\Setup\\Installer\\install.exe'
VOICE = 'C:\\Setup\\Voice'


def installer_record(args):
    """The installer's log record of one run with these arguments."""
    return sj('argc %d\n' % len(args) + ''.join(a + '\n' for a in args) + '\n')


def question_args(target, layout):
    return [INSTALLER, 'f', APP, VOICE, target, 'hoshimi.exe', 'uninstall.exe',
            'f', 'f', 'f', '0', layout]


def menu_args(name, target):
    return [INSTALLER, 't', name, VOICE, target, 'hoshimi.exe', 'uninstall.exe', 'f', 'f']


class Installation:
    """A scratch copy of the example installation and the runs of the setup on it."""

    def __init__(self, root, build, source):
        self.root = root
        self.build = build
        self.source = source
        subprocess.run([os.path.join(source, 'scripts', 'make-example'), root, build],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.setup_dir = os.path.join(root, 'C', 'Setup')
        self.game = os.path.join(root, 'C', 'Game')
        self.bin = os.path.join(root, 'bin')
        os.makedirs(self.bin)
        # The desktop's opener: records what the setup hands to it and from which folder.
        self.opened = os.path.join(root, 'opened.log')
        with open(os.path.join(self.bin, 'xdg-open'), 'w') as f:
            f.write('#!/bin/sh\nprintf "%%s|%%s\\n" "$PWD" "$*" >> "%s"\n' % self.opened)
        os.chmod(os.path.join(self.bin, 'xdg-open'), 0o755)
        self.env = dict(os.environ)
        self.env.update({
            'MS_WIN32_DRIVES': os.path.join(root, 'drives'),
            'XDG_DATA_HOME': os.path.join(root, 'appdata'),
            'PATH': self.bin + ':' + os.environ.get('PATH', ''),
        })
        self.runs = 0
        self.transcripts = []  # of every run, in order

    def path(self, *parts):
        return os.path.join(self.root, *parts)

    def tool(self, name, *args):
        subprocess.run([os.path.join(self.build, 'tools', name)] + list(args), env=self.env,
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def set_records(self, *records):
        """Replaces the record file by one holding these (name, folder[, check path]) records;
        the check path is the folder's sys_1.pak unless given."""
        os.remove(self.path('appdata', 'Tamber', 'SetupInformation', 'Information.reg'))
        for name, folder, *check in records:
            self.tool('recordtool', 'add', sj(name), folder,
                      check[0] if check else folder + '\\sys_1.pak')

    def set_setting(self, key, value):
        """Replaces (or, with None, removes) one line of cfg\\init.ini."""
        ini = os.path.join(self.setup_dir, 'cfg', 'init.ini')
        with open(ini, 'rb') as f:
            lines = f.read().split(b'\n')
        lines = [l for l in lines if l.split(b' ')[0] != key.encode()]
        if value is not None:
            lines.insert(0, key.encode() + b' ' + sj(value))
        with open(ini, 'wb') as f:
            f.write(b'\n'.join(lines))

    def setup_command(self):
        return [os.path.join(self.setup_dir, 'setup')]

    def start(self, script, **popen):
        """Starts the setup with a script; returns the process and its transcript file."""
        self.runs += 1
        script_file = self.path('script%d.txt' % self.runs)
        transcript = self.path('transcript%d.txt' % self.runs)
        with open(script_file, 'w') as f:
            f.write(script)
        env = dict(self.env, MS_WIN32_UI='script:' + script_file,
                   MS_WIN32_UI_TRANSCRIPT=transcript)
        process = subprocess.Popen(self.setup_command(), cwd=self.setup_dir, env=env, **popen)
        return process, transcript

    def run(self, script):
        """Runs the setup to its end; returns (exit code, transcript as text)."""
        process, transcript = self.start(script, stdin=subprocess.DEVNULL)
        try:
            code = process.wait(TIMEOUT)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError('the setup did not end within %d s' % TIMEOUT)
        self.transcripts.append(read_text(transcript))
        return code, self.transcripts[-1]

    def installer_log(self):
        return read_bytes(os.path.join(self.setup_dir, 'Installer', 'install.log'))

    # What differs between the targets: holding a mutex, drive types and free space, an
    # instance left waiting at its question, the desktop's document opener.

    def hold_mutex_command(self, name):
        return [os.path.join(self.build, 'tests', 'e2e', 'holdmutex'), name]

    def declare_cdrom(self, letter):
        with open(self.path('drives', 'cdrom'), 'w') as f:
            f.write(letter + '\n')

    def leave_free_bytes(self, letter, free):
        """Makes the drive show `free` bytes free; returns the free text the location dialog
        shows then, or None when the target cannot state it exactly."""
        with open(self.path('drives', 'free'), 'w') as f:
            f.write('%s %d\n' % (letter, free))
        return '%d MB' % (free // (1024 * 1024))

    def start_waiting_at_question(self):
        """Starts an instance that shows its question and waits there; returns a function that
        lets it go on (answering No) and gives its exit code."""
        first = subprocess.Popen(self.setup_command(), cwd=self.setup_dir,
                                 env=dict(self.env, MS_WIN32_UI='console'), stdin=subprocess.PIPE,
                                 stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        shown = b''
        deadline = time.monotonic() + TIMEOUT
        while sj(QUESTION_CAPTION) not in shown and QUESTION_CAPTION.encode() not in shown:
            chunk = first.stdout.read1(4096)
            if not chunk or time.monotonic() > deadline:
                first.kill()
                first.wait()
                raise AssertionError('the first instance showed no question: %r' % shown)
            shown += chunk

        def release():
            first.stdin.close()
            first.stdout.read()
            return first.wait(TIMEOUT)
        return release

    def documents_opened(self, count):
        """Waits until the desktop's opener got `count` documents; returns them as
        (working folder, document) pairs of paths below the setup folder ('.' the folder)."""
        deadline = time.monotonic() + TIMEOUT
        while (read_bytes(self.opened) or b'').count(b'\n') < count:
            if time.monotonic() > deadline:
                raise AssertionError('opened: %r' % read_bytes(self.opened))
            time.sleep(0.05)
        pairs = []
        for line in read_bytes(self.opened).decode('utf-8').splitlines():
            folder, document = line.split('|', 1)
            pairs.append((os.path.relpath(folder, self.setup_dir),
                          os.path.relpath(document, self.setup_dir)))
        return sorted(pairs)


def read_bytes(path):
    try:
        with open(path, 'rb') as f:
            return f.read()
    except FileNotFoundError:
        return None


def read_text(path):
    data = read_bytes(path)
    return '' if data is None else data.decode('cp932')


def expect_in_order(transcript, *parts):
    """Each part appears in the transcript, after the one before it."""
    at = 0
    for part in parts:
        found = transcript.find(part, at)
        if found < 0:
            raise AssertionError('expected %r after position %d in the transcript:\n%s'
                                 % (part, at, transcript))
        at = found + len(part)


def expect_equal(actual, expected, what):
    if actual != expected:
        raise AssertionError('%s:\n  expected %r\n  actual   %r' % (what, expected, actual))


def question_box(answer):
    return ['box "%s" icon=none buttons=yesno\n  "%s"\n> %s' % (QUESTION_CAPTION, QUESTION_TEXT,
                                                                 answer)]


def error_box(text, owned=False):
    return 'box "エラー" icon=error buttons=ok%s\n  "%s"\n' % (' owned' if owned else '', text)


# The scenarios, in the order of the flow. Each takes a fresh Installation.

def scenario_yes_runs_the_installer_with_the_question_line(inst):
    code, transcript = inst.run('box answer yes\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, *question_box('answer yes'))
    expect_equal(inst.installer_log(),
                 installer_record(question_args('C:\\Game\\Hoshimi\\data', '2')), 'installer log')
    assert 'dialog' not in transcript, 'no menu after Yes'
    assert os.path.exists(inst.path('C', 'Game', 'Hoshimi', 'data', 'voice2.pak'))


def scenario_no_ends_with_its_message(inst):
    code, transcript = inst.run('box answer no\nbox answer ok\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, *question_box('answer no'),
                    'box "%s" icon=none buttons=ok\n  "%s"\n> answer ok' % (QUESTION_CAPTION,
                                                                          NOT_INSTALLING))
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_game_running(inst):
    holder = subprocess.Popen(inst.hold_mutex_command(sj(APP)),
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=inst.env)
    try:
        # (the helper's C run-time ends the line with \r\n on Windows)
        expect_equal(holder.stdout.readline().rstrip(b'\r\n'), b'held',
                     'the helper holds the game\'s mutex')
        code, transcript = inst.run('box answer ok\n')
    finally:
        holder.stdin.close()
        holder.wait(TIMEOUT)
    expect_equal(code, 0, 'exit code')
    expect_equal(transcript, error_box(GAME_RUNNING) + '> answer ok\n', 'transcript')
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_second_instance_is_silent(inst):
    # The first instance waits at its question.
    release = inst.start_waiting_at_question()
    try:
        code, transcript = inst.run('')
        expect_equal(code, 0, 'exit code of the second instance')
        expect_equal(transcript, '', 'the second instance shows nothing')
    finally:
        expect_equal(release(), 0, 'exit code of the first instance')
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_no_record_leaves_target_and_layout_empty(inst):
    inst.set_records((HIGH, 'C:\\Game\\Hoshimi'))
    code, transcript = inst.run('box answer yes\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, *question_box('answer yes'))
    expect_equal(inst.installer_log(), installer_record(question_args('', '')), 'installer log')


def scenario_no_record_file_is_made_empty(inst):
    shutil.rmtree(inst.path('appdata', 'Tamber'))
    code, transcript = inst.run('box answer no\nbox answer ok\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, *question_box('answer no'))
    record = inst.path('appdata', 'Tamber', 'SetupInformation', 'Information.reg')
    assert os.path.isfile(record), 'the record file and its folder are made'


def scenario_sys_pak_missing(inst):
    # The record stays live (its check path exists) while the folder lacks sys_1.pak.
    inst.set_records((APP, 'C:\\Game\\Hoshimi', 'C:\\Game\\Hoshimi\\data'))
    os.remove(inst.path('C', 'Game', 'Hoshimi', 'sys_1.pak'))
    code, transcript = inst.run('box answer ok\n')
    expect_equal(code, 0, 'exit code')
    expect_equal(transcript, error_box(NO_BONUS) + '> answer ok\n', 'transcript')


def scenario_data_layouts(inst):
    # No data folder: the install folder, code 0.
    inst.set_records((APP, 'C:\\Game\\HoshimiLow'))
    inst.run('box answer yes\n')
    # The recorded folder is the data folder itself; sys_1.pak is looked for there.
    shutil.copy(inst.path('C', 'Game', 'Hoshimi', 'sys_1.pak'),
                inst.path('C', 'Game', 'Hoshimi', 'data', 'sys_1.pak'))
    inst.set_records((APP, 'C:\\Game\\Hoshimi\\data'))
    inst.run('box answer yes\n')
    expect_equal(inst.installer_log(),
                 installer_record(question_args('C:\\Game\\HoshimiLow', '0')) +
                 installer_record(question_args('C:\\Game\\Hoshimi\\data', '2')), 'installer log')


def scenario_menu_installs_and_the_edition_is_then_added(inst):
    code, transcript = inst.run(
        'box fail\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1001\n'
        'dialog 106 press 3\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1005\n'
        'dialog 101 close\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, 'box\n> fail\n',
                    'dialog 101 "星見の丘VC版 追加セットアップ"', '> press 1003',
                    'dialog 104', 'static 1025 "C:\\\\Game\\\\Hoshimi"', '> press 1001',
                    'dialog 106 "%sへの追加"' % HIGH, 'static 1020 "C:\\\\Game\\\\Hoshimi"',
                    '> press 3',
                    'dialog 101', '> press 1003',
                    'dialog 104', 'button 1001 "高解像度版をVC化する" disabled',
                    'static 1025 "%s"' % ALREADY_ADDED, '> press 1005',
                    'dialog 101', '> close')
    expect_equal(inst.installer_log(), installer_record(menu_args(HIGH, 'C:\\Game\\Hoshimi')),
                 'installer log')
    assert os.path.exists(inst.path('C', 'Game', 'Hoshimi', 'voice2.pak'))


def scenario_back_buttons_return_to_the_menu(inst):
    code, transcript = inst.run(
        'box fail\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1003\n'
        'dialog 106 press 1012\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1005\n'
        'dialog 101 press 2\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, 'dialog 106 "%sへの追加"' % LOW, '> press 1012', 'dialog 101',
                    '> press 1003', 'dialog 104', '> press 1005', 'dialog 101', '> press 2')
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_escape_at_each_dialog_ends_the_setup(inst):
    for script, last in (('dialog 101 close\n', 'dialog 101'),
                         ('dialog 101 press 1003\ndialog 104 close\n', 'dialog 104'),
                         ('dialog 101 press 1003\ndialog 104 press 1001\ndialog 106 close\n',
                          'dialog 106')):
        code, transcript = inst.run('box fail\n' + script)
        expect_equal(code, 0, 'exit code')
        expect_in_order(transcript, last, '> close')
        assert transcript.rstrip().endswith('> close'), 'nothing after Escape:\n' + transcript
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_readme_side_installers_and_questionnaire(inst):
    code, transcript = inst.run(
        'box fail\n'
        'dialog 101 press 1005\n'
        'dialog 101 press 1006\n'
        'dialog 101 press 1006\n'
        'dialog 101 press 1016\n'
        'dialog 101 press 1008\n'
        'dialog 101 press 1007\n')
    expect_equal(code, 0, 'exit code')
    setup_posix = inst.setup_dir
    # The side installers run without waiting: wait for their logs.
    logs = {'DirectX9/dxsetup.log': 2, 'SpeechSDK51/setup.log': 1, 'LangPack/setup.log': 1}
    deadline = time.monotonic() + TIMEOUT
    for log, runs in logs.items():
        path = os.path.join(setup_posix, log)
        while (read_bytes(path) or b'').count(b'argc 1\n') < runs:
            if time.monotonic() > deadline:
                raise AssertionError('%s: %r' % (log, read_bytes(path)))
            time.sleep(0.05)
    expect_equal(inst.documents_opened(2),
                 [('.', os.path.join('gamedata', 'webアンケート.url')), ('.', 'readme.txt')],
                 'documents opened')


def scenario_cdrom_target_is_refused(inst):
    inst.declare_cdrom('c')
    code, transcript = inst.run(
        'box fail\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1001\n'
        'dialog 106 press 3\n'
        'box answer ok\n'
        'dialog 106 press 1012\n'
        'dialog 101 close\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, 'dialog 106', '> press 3', error_box(CDROM, owned=True),
                    '> answer ok', 'dialog 106', '> press 1012')
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_not_enough_space_keeps_the_dialog(inst):
    voice = os.path.getsize(inst.path('C', 'Setup', 'Voice', 'voice2.pak'))
    free = inst.leave_free_bytes('c', voice)  # equal to the required size is too little
    code, transcript = inst.run(
        'box fail\n'
        'dialog 101 press 1003\n'
        'dialog 104 press 1003\n'
        'dialog 106 press 3\n'
        'box answer ok\n'
        'dialog 106 close\n')
    expect_equal(code, 0, 'exit code')
    free_shown = ['static 1015 "%s"' % free] if free else []
    expect_in_order(transcript, 'dialog 106', *free_shown, '> press 3',
                    error_box(NO_SPACE, owned=True), '> answer ok', 'dialog 106',
                    *free_shown, '> close')
    expect_equal(inst.installer_log(), None, 'installer log')


def scenario_installer_missing_goes_on(inst):
    os.remove(inst.path('C', 'Setup', 'Installer', 'install.exe'))
    code, transcript = inst.run('box fail\ndialog 101 press 1003\ndialog 104 press 1001\n'
                                'dialog 106 press 3\ndialog 101 close\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, '> press 3', 'dialog 101', '> close')
    code, transcript = inst.run('box answer yes\n')
    expect_equal(code, 0, 'exit code')


def scenario_bad_settings(inst):
    # A value longer than MAX_PATH, and every other key missing.
    ini = os.path.join(inst.setup_dir, 'cfg', 'init.ini')
    with open(ini, 'wb') as f:
        f.write(b'AppName ' + sj('星') * 200 + b'\n')
    code, transcript = inst.run('box answer yes\n')
    expect_equal(code, 0, 'exit code')
    # The name does not fit the setup's state and is left empty, so the question names nothing;
    # there is no installer to start.
    expect_in_order(transcript, 'box "" icon=none buttons=yesno', '> answer yes')
    expect_equal(inst.installer_log(), None, 'installer log')
    # No settings at all: the question is still asked, with empty texts.
    os.remove(ini)
    code, transcript = inst.run('box answer no\nbox answer ok\n')
    expect_equal(code, 0, 'exit code')
    expect_in_order(transcript, 'box "" icon=none buttons=yesno', '> answer no')


SCENARIOS = [(name[len('scenario_'):], fn) for name, fn in sorted(globals().items())
             if name.startswith('scenario_')]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    parser.add_argument('-k', dest='only', default='')
    options = parser.parse_args()
    build = os.path.realpath(options.build)
    source = os.path.realpath(options.source)
    results = []
    with tempfile.TemporaryDirectory(prefix='ms-e2e-') as scratch:
        for name, scenario in SCENARIOS:
            if options.only not in name:
                continue
            started = time.monotonic()
            try:
                scenario(Installation(os.path.join(scratch, name), build, source))
                error = None
            except Exception:  # a failed check or a broken run: report it and go on
                error = traceback.format_exc()
            elapsed = time.monotonic() - started
            results.append((name, error, elapsed))
            print('%-60s %s (%.1f s)' % (name, 'ok' if error is None else 'FAILED', elapsed))
            if error:
                print(error)
    failed = sum(1 for _, error, _ in results if error)
    report_folder = os.environ.get('GTEST_OUTPUT', '')
    if report_folder.startswith('xml:') and report_folder.endswith('/'):
        with open(os.path.join(report_folder[4:], 'e2e.xml'), 'w') as f:
            f.write('<?xml version="1.0" encoding="UTF-8"?>\n')
            f.write('<testsuites tests="%d" failures="%d">\n' % (len(results), failed))
            f.write('<testsuite name="e2e" tests="%d" failures="%d">\n' % (len(results), failed))
            for name, error, elapsed in results:
                f.write('<testcase name=%s classname="e2e" time="%.3f">' % (quoteattr(name),
                                                                          elapsed))
                if error:
                    f.write('<failure message="failed">%s</failure>' % escape(error))
                f.write('</testcase>\n')
            f.write('</testsuite>\n</testsuites>\n')
    print('%d passed, %d failed' % (len(results) - failed, failed))
    return 1 if failed or not results else 0


if __name__ == '__main__':
    sys.exit(main())
