# Sourced by the passes that run several GoogleTest tests in a process (tools/test.sh and
# tools/sanitize.sh: each program as eight shards): each process runs its tests in an order of this
# run's own, so a test that passes only after others, or breaks the one after it, fails in the pass
# and not alone on a team's `ctest`. Under AddressSanitizer an order also shows what a test leaves
# freed or half-made for the next one. The seed is printed; GTEST_RANDOM_SEED=<seed> repeats the
# order, GTEST_SHUFFLE=0 keeps the written one. The test scripts' GoogleTest programs hear it too.
export GTEST_SHUFFLE="${GTEST_SHUFFLE-1}"
export GTEST_RANDOM_SEED="${GTEST_RANDOM_SEED-$(( $(od -An -N2 -tu2 /dev/urandom) % 99999 + 1 ))}"
echo "GoogleTest order: GTEST_SHUFFLE=$GTEST_SHUFFLE GTEST_RANDOM_SEED=$GTEST_RANDOM_SEED"
