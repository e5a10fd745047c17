# Shared by the scripts that make and use the i386 root in which 32-bit
# Wine runs the release DLL's tests. Sourced, not run.
#
# This machine's kernel runs no 32-bit program itself. Every i386 ELF
# program is routed through binfmt_misc to QEMU's qemu-i386 (version 10:
# Debian 12's own QEMU 7.2 runs Wine about a hundred times slower and
# crashes Wine's services), and Wine lives in an i386 Debian root of its
# own, so that nothing of the machine's own Debian changes.

# Everything lives outside the checkout, so that a clean checkout, or a
# second one, reuses the root made once.
WINE32_HOME=${CORVANE_WINE32_HOME:-/var/lib/corvane-wine32}
WINE32_ROOT=$WINE32_HOME/root
WINE32_QEMU=$WINE32_HOME/qemu-i386
# Written last by the setup, so that a root whose making was interrupted is
# made again instead of used.
WINE32_ROOT_DONE=$WINE32_ROOT/.corvane-root-complete
WINE32_SUITE=bookworm

BINFMT_DIR=/proc/sys/fs/binfmt_misc
BINFMT_NAME=corvane-i386
# The i386 ELF executable and shared-object pattern of QEMU's own binfmt
# configuration. F opens the interpreter when the entry is registered, so
# that it is found inside the chroot as well.
BINFMT_MAGIC='\x7f\x45\x4c\x46\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00'
BINFMT_MASK='\xff\xff\xff\xff\xff\xfe\xfe\xfc\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff'

wine32_fail() {
  echo "windows-x86 tier: $*" >&2
  exit 1
}

wine32_require_root() {
  [[ $(id -u) -eq 0 ]] ||
    wine32_fail "needs root (chroot, mount and binfmt_misc registration); run it as root or through sudo"
}

# The first Debian mirror that apt is configured with, from deb822
# .sources files or one-line sources.list entries. Read at run time: the
# project never names a mirror itself.
wine32_debian_mirror() {
  local file uri
  for file in /etc/apt/sources.list.d/*.sources; do
    [[ -f $file ]] || continue
    uri=$(awk '
      /^Types:/ { deb = ($0 ~ /(^|[ \t])deb([ \t]|$)/) }
      /^URIs:/ && deb { for (i = 2; i <= NF; i++) if ($i ~ /debian\/?$/) { print $i; exit } }
    ' "$file")
    [[ -n $uri ]] && { echo "${uri%/}"; return 0; }
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [[ -f $file ]] || continue
    uri=$(awk '$1 == "deb" {
             for (i = 2; i <= NF; i++) if ($i !~ /^\[/ && $i !~ /\]$/) { if ($i ~ /debian\/?$/) print $i; break }
           }' "$file" | head -n 1)
    [[ -n $uri ]] && { echo "${uri%/}"; return 0; }
  done
  return 1
}

wine32_binfmt_available() {
  [[ -w $BINFMT_DIR/register ]]
}
