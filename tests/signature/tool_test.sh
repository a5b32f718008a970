#!/usr/bin/env bash
# quillmere-tool keygen/sign/verify against the minisign program, in both directions,
# with one password-sealed key (slow to make by design).
set -euo pipefail
tool=$1
here=$(cd "$(dirname "$0")" && pwd)
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
cd "$dir"
head -c 300000 /dev/urandom > inst.bin

"$tool" keygen --public-key k.pub --secret-key k.key --unencrypted >/dev/null
"$tool" sign inst.bin --secret-key k.key
minisign -Vqm inst.bin -p k.pub                        # minisign accepts what we write
minisign -Sm inst.bin -s k.key -x ms.minisig -W >/dev/null
"$tool" verify inst.bin --public-key k.pub --signature ms.minisig >/dev/null
minisign -Sm inst.bin -s k.key -x legacy.minisig -l -W >/dev/null  # over the bytes themselves
"$tool" verify inst.bin --public-key k.pub --signature legacy.minisig >/dev/null

# Files of several pieces, and an empty one, both ways.
head -c 5242883 /dev/urandom > big.bin
: > empty.bin
for f in big.bin empty.bin; do
  "$tool" sign $f --secret-key k.key
  minisign -Vqm $f -p k.pub
  minisign -Sm $f -s k.key -x $f.ms -W >/dev/null
  "$tool" verify $f --public-key k.pub --signature $f.ms >/dev/null
  minisign -Sm $f -s k.key -x $f.legacy -l -W >/dev/null
  "$tool" verify $f --public-key k.pub --signature $f.legacy >/dev/null
done

# Signing again replaces the signature; a trusted comment is kept as given.
"$tool" sign inst.bin --secret-key k.key --trusted-comment "release 0.1.8"
grep -qx 'trusted comment: release 0.1.8' inst.bin.minisig
minisign -Vqm inst.bin -p k.pub

# A failure prints the shell's own text and exits 1.
printf x >> inst.bin
if out=$("$tool" verify inst.bin --public-key k.pub); then exit 1; fi
[ "$out" = "The signature verification failed" ]
# Another key: the shell's text, and both key ids in minisign's words.
minisign -G -W -p o.pub -s o.key >/dev/null
if out=$("$tool" verify inst.bin --public-key o.pub 2>err); then exit 1; fi
[ "$out" = "The signature was created with a different key than the one provided" ]
# minisign writes a key id in the error without its leading zeros; the key's comment keeps them.
key_id() { sed -n '1{s/.* //;s/^0*//;p}' "$1"; }
[ "$(cat err)" = "quillmere-tool verify: Signature key id in inst.bin.minisig is $(key_id k.pub) but \
the key id in the public key is $(key_id o.pub)" ]

# A password-sealed key made by us opens in minisign (each opening costs seconds by design).
echo secret | "$tool" keygen --public-key e.pub --secret-key e.key >/dev/null
echo secret | minisign -Sm inst.bin -s e.key -x e.minisig >/dev/null 2>&1
"$tool" verify inst.bin --public-key e.pub --signature e.minisig >/dev/null
# A key made by minisign itself signs too.
"$tool" sign inst.bin --secret-key "$here/../keys/test-update.key"
minisign -Vqm inst.bin -p "$here/../keys/test-update.pub"

echo "keygen/sign/verify interoperate with minisign"
