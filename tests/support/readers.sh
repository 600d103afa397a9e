# The compound-file readers no one here wrote, each listing a file's streams
# in cfb_dump's form (libgsf through cfb_dump --gsf, olefile and libolecf
# through cfb_python.py):
#   source support/readers.sh CFB_DUMP
readers_dump="$1"
readers_script="$(dirname "${BASH_SOURCE[0]}")/../cfb_python.py"

# Those that read FILE: libgsf and libolecf keep sizes in 32 bits.
readers_of() {
  if (($(stat -c %s "$1") < (1 << 32))); then echo olefile gsf olecf; else echo olefile; fi
}

# FILE's streams as READER reads them.
read_by() {
  case $1 in
    gsf) "$readers_dump" --gsf "$2" ;;
    *) /usr/bin/python3 "$readers_script" "$1" "$2" ;;
  esac
}
