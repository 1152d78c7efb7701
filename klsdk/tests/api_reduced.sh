#!/bin/sh
# Runs the test program beside gvcamsim serving a reduced copy of its own
# description, for cameras that lack features the SDK's controls reach:
#   no-hue-save  no "Hue" and no "UserSetSave"
#   load-only    "UserSetLoad" alone of the user-set features
# The test program sees the variant in KLSDK_REDUCED_DESCRIPTION.
# usage: api_reduced.sh VARIANT GVCAMSIM_NETNS GVCAMSIM DESCRIPTION -- COMMAND [ARGS...]
set -u
variant=$1 netns=$2 sim=$3 xml=$4
shift 5
dir=$(mktemp -d /tmp/klsdk-reduced.XXXXXX)
trap 'rm -rf "$dir"' EXIT
out=$dir/gvcamsim.xml

# Drops a feature: its category and selector entries and its node.
drop() {
    for f in "$@"; do
        printf '/<pFeature>%s<\\/pFeature>/d\n/<pSelected>%s<\\/pSelected>/d\n' "$f" "$f"
        for kind in Integer Command Enumeration; do
            printf '/<%s Name="%s"/,/<\\/%s>/d\n' "$kind" "$f" "$kind"
        done
    done
}
case "$variant" in
    no-hue-save) drop Hue UserSetSave > "$dir/script.sed" ;;
    load-only) drop UserSetSelector UserSetSave UserSetDefault UserSetRevision > "$dir/script.sed" ;;
    *) echo "api_reduced: unknown variant $variant" >&2; exit 2 ;;
esac
sed -f "$dir/script.sed" "$xml" > "$out" || exit 1
KLSDK_REDUCED_DESCRIPTION=$variant "$netns" --sim "$sim" --description "$out" -- "$@"
