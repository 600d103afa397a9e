# The frame of the shell tests: a work folder removed on exit, fail to note
# a failure and go on, finish to say how it went and set the exit status.
#   source support/cases.sh NAME    (NAME starts the line of success)
cases_name="$1"
work="$(mktemp -d)"
trap 'chmod -R u+w "$work"; rm -rf "$work"' EXIT
failures=0

fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

finish() {
  if ((failures)); then
    echo "$failures failure(s)" >&2
    exit 1
  fi
  echo "$cases_name: all cases passed"
}
