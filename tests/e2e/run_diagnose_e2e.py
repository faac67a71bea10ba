#!/usr/bin/env python3
"""The diagnosis tool on the example installation, natively, as a process beside the setup.

Makes a scratch copy of the example installation (scripts/make-example), puts the diagnose
program into the setup's folder as it is delivered, and checks its verdicts and both outputs;
then shows that a run of the tool changes nothing (file tree, record file and its times) and
that the setup started right after still reaches its question.

  run_diagnose_e2e.py --build BUILD --source SOURCE
"""
import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import traceback

TIMEOUT = 120
APP = '星見の丘'


def sj(text):
    return text.encode('cp932')


class Example:
    def __init__(self, root, build, source):
        self.root = root
        self.build = build
        subprocess.run([os.path.join(source, 'scripts', 'make-example'), root, build], check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.setup_dir = os.path.join(root, 'C', 'Setup')
        shutil.copy(os.path.join(build, 'tools', 'diagnose'), self.setup_dir)
        self.env = dict(os.environ, MS_WIN32_DRIVES=os.path.join(root, 'drives'),
                        XDG_DATA_HOME=os.path.join(root, 'appdata'), LANG='C.UTF-8',
                        LC_ALL='C.UTF-8')
        self.records = os.path.join(root, 'appdata', 'Tamber', 'SetupInformation',
                                    'Information.reg')

    def diagnose(self, *args):
        """Runs the tool from another folder (it finds the setup beside itself)."""
        done = subprocess.run([os.path.join(self.setup_dir, 'diagnose')] + list(args),
                              cwd=self.root, env=self.env, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, timeout=TIMEOUT)
        return done.returncode, done.stdout, done.stderr

    def verdict(self):
        code, out, err = self.diagnose('--json')
        report = json.loads(out.decode('utf-8'))
        expect(report['verdict']['exitCode'] == code, 'exit code and verdict agree')
        return code, report

    def tree(self):
        entries = []
        for folder, dirs, files in os.walk(self.root):
            for name in sorted(dirs + files):
                path = os.path.join(folder, name)
                st = os.lstat(path)
                entries.append((path, st.st_mode, st.st_size, st.st_mtime_ns, st.st_ctime_ns))
        return sorted(entries)


def expect(condition, what):
    if not condition:
        raise AssertionError(what)


def scenario_example_is_ready_and_both_outputs_agree(ex):
    code, out, err = ex.diagnose()
    expect(code == 0, 'exit code %d:\n%s%s' % (code, out.decode(), err.decode()))
    text = out.decode('utf-8')  # the locale is UTF-8: Japanese converted from code page 932
    expect('  AppName           %s\n' % APP in text, text)
    expect('verdict             ready:' in text, text)
    expect('"C:\\Setup\\Installer\\install.exe" "f" "%s" "C:\\Setup\\Voice" '
           '"C:\\Game\\Hoshimi\\data"' % APP in text, text)
    code, report = ex.verdict()
    expect(code == 0, 'json exit code')
    expect(report['settings']['source'] == 'plain', report['settings'])
    expect(report['game']['dataFolder'] == 'C:\\Game\\Hoshimi\\data', report['game'])
    expect([e['state'] for e in report['editions']] == ['available', 'available'],
           report['editions'])
    expect(report['mutexes']['game']['name'] == APP, report['mutexes'])


def scenario_game_running_then_released(ex):
    holder = subprocess.Popen([os.path.join(ex.build, 'tests', 'e2e', 'holdmutex'), sj(APP)],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, env=ex.env)
    try:
        expect(holder.stdout.readline() == b'held\n', 'the helper holds the game\'s mutex')
        code, report = ex.verdict()
        expect(code == 1 and report['verdict']['reason'] == 'gameRunning', report['verdict'])
    finally:
        holder.stdin.close()
        holder.wait(TIMEOUT)


def scenario_edition_added_after_install(ex):
    shutil.copy(os.path.join(ex.setup_dir, 'Voice', 'voice2.pak'),
                os.path.join(ex.root, 'C', 'Game', 'Hoshimi', 'voice2.pak'))
    code, report = ex.verdict()
    expect(code == 0, 'the question still installs')
    expect([e['state'] for e in report['editions']] == ['alreadyAdded', 'available'],
           report['editions'])
    expect(report['editions'][0]['status'] == 'すでに追加されています', report['editions'][0])


def scenario_cdrom_and_space(ex):
    voice = os.path.getsize(os.path.join(ex.setup_dir, 'Voice', 'voice2.pak'))
    with open(os.path.join(ex.root, 'drives', 'free'), 'w') as f:
        f.write('c %d\n' % voice)
    code, report = ex.verdict()
    expect(code == 1 and report['verdict']['reason'] == 'targetRefused', report['verdict'])
    expect(report['target']['check'] == 'notEnoughSpace', report['target'])
    os.remove(os.path.join(ex.root, 'drives', 'free'))
    with open(os.path.join(ex.root, 'drives', 'cdrom'), 'w') as f:
        f.write('c\n')
    code, report = ex.verdict()
    expect(report['target']['driveType'] == 'cdrom', report['target'])
    expect(report['target']['check'] == 'readOnlyDrive', report['target'])
    expect(report['editions'][1]['target']['check'] == 'readOnlyDrive', report['editions'])


def scenario_tool_changes_nothing_and_the_setup_runs_after(ex):
    before = ex.tree()
    with open(ex.records, 'rb') as f:
        records = f.read()
    for args in ((), ('--json',)):
        code, _, _ = ex.diagnose(*args)
        expect(code == 0, 'exit code %d' % code)
    expect(ex.tree() == before, 'the tree, the record file or their times changed')
    with open(ex.records, 'rb') as f:
        expect(f.read() == records, 'the record file changed')
    # The setup right after: through the running-game check to the question, No, its message.
    script = os.path.join(ex.root, 'script.txt')
    transcript = os.path.join(ex.root, 'transcript.txt')
    with open(script, 'w') as f:
        f.write('box answer no\nbox answer ok\n')
    env = dict(ex.env, MS_WIN32_UI='script:' + script, MS_WIN32_UI_TRANSCRIPT=transcript)
    done = subprocess.run([os.path.join(ex.setup_dir, 'setup')], cwd=ex.setup_dir, env=env,
                          stdin=subprocess.DEVNULL, timeout=TIMEOUT)
    expect(done.returncode == 0, 'setup exit code')
    with open(transcript, 'rb') as f:
        shown = f.read().decode('cp932')
    expect(shown.startswith('box "%s追加セットアップ" icon=none buttons=yesno' % APP), shown)


def scenario_wrong_use(ex):
    for args in (('--nonsense',), ('--dir',), ('--dir', 'C:\\NoSuchFolder')):
        code, out, err = ex.diagnose(*args)
        expect(code == 2 and out == b'' and b'usage: diagnose' in err, (args, code, err))


SCENARIOS = [(name[len('scenario_'):], fn) for name, fn in sorted(globals().items())
             if name.startswith('scenario_')]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--build', required=True)
    parser.add_argument('--source', required=True)
    options = parser.parse_args()
    build = os.path.realpath(options.build)
    source = os.path.realpath(options.source)
    failed = 0
    with tempfile.TemporaryDirectory(prefix='ms-diagnose-e2e-') as scratch:
        for name, scenario in SCENARIOS:
            try:
                scenario(Example(os.path.join(scratch, name), build, source))
                print('%-60s ok' % name)
            except Exception:
                failed += 1
                print('%-60s FAILED' % name)
                print(traceback.format_exc())
    print('%d passed, %d failed' % (len(SCENARIOS) - failed, failed))
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main())
