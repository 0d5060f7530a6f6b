#!/bin/sh
# Checks the structure of a handheld DLL with a PE reader that knows
# Windows CE ARM images (llvm-readobj), and with GNU objdump when that build
# of objdump reads such images too: its one export, exactly the given
# core-library ordinals (none by name) and the given version texts.
#
#   check_dll_structure.sh <llvm-readobj> <dll> <export> "<ordinals>" "<version texts>"
set -u
readobj=$1
dll=$2
export_name=$3
ordinals=$4
version_texts=$5
failed=0

report=$("$readobj" --file-headers --sections --coff-exports --coff-imports --coff-basereloc \
  --coff-resources "$dll") || { echo "cannot read $dll"; exit 1; }
printf '%s\n' "$report"

expect() {
  if ! printf '%s\n' "$2" | grep -Eq "$3"; then
    echo "MISSING in $1: $3"
    failed=1
  fi
}

count() {
  printf '%s\n' "$1" | grep -Ec "$2"
}

expect readobj "$report" 'Machine: IMAGE_FILE_MACHINE_ARM \(0x1C0\)'
expect readobj "$report" 'IMAGE_FILE_DLL \(0x2000\)'
expect readobj "$report" 'Subsystem: IMAGE_SUBSYSTEM_WINDOWS_CE_GUI \(0x9\)'
for section in .text .rdata .idata .edata .rsrc .reloc; do
  expect readobj "$report" "Name: \\$section "
done
expect readobj "$report" 'Name: COREDLL\.dll'
imports=0
for ordinal in $ordinals; do
  expect readobj "$report" "Symbol:  \\($ordinal\\)"
  imports=$((imports + 1))
done
if [ "$(count "$report" '^ *Symbol:')" -ne "$imports" ]; then
  echo "expected exactly $imports imports"
  failed=1
fi
if printf '%s\n' "$report" | grep -Eq 'Symbol: [^ ]'; then
  echo "an import by name"
  failed=1
fi
expect readobj "$report" "Name: $export_name\$"
if [ "$(count "$report" 'Type: HIGHLOW')" -lt "$imports" ]; then
  echo "expected base relocations of type HIGHLOW (one per import thunk at least)"
  failed=1
fi
expect readobj "$report" 'Type: VERSIONINFO \(ID 16\)'

texts=$(strings -e l "$dll")
for text in VS_VERSION_INFO FileDescription InternalName $version_texts; do
  expect strings "$texts" "$text"
done

if objdump -f "$dll" >/dev/null 2>&1; then
  headers=$(objdump -p "$dll")
  printf '%s\n' "$headers"
  expect objdump "$headers" 'arm'
  expect objdump "$headers" "$export_name"
else
  echo "note: this objdump does not read Windows CE ARM images; checked with $readobj only"
fi

[ "$failed" -eq 0 ] && echo "structure as expected"
exit "$failed"
