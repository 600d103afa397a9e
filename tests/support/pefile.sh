# pefile, the reader of PE files no one here wrote, for the shell tests.
#   source support/pefile.sh
#   pe_check FILE [ARG...] <<'PY' ... PY
# runs the Python on standard input with `pe`, pefile's reading of FILE, and
# `sys`, `hashlib` imported (sys.argv[1] is FILE, the ARGs follow); its exit
# status is the script's: an assert that fails is a failure.
pefile_python=/usr/bin/python3  # Debian's, which has pefile

pe_check() {
  "$pefile_python" -c 'import hashlib, sys, pefile
pe = pefile.PE(sys.argv[1])
exec(compile(sys.stdin.read(), "pe_check", "exec"))' "$@"
}
