#!/usr/bin/env bash
# Installs what the program needs, builds it and starts the workbench on the sample project.
# Without a display it says so and checks the sample project headless instead.
set -euo pipefail
cd "$(dirname "$0")"
tools/install-deps.sh
build=${BUILD_DIR:-build-run}
cmake -S tools/sample_project -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$build" --target Rididod RididodRun make_sample_project
program="$build/rididod/bin/Rididod"
sample="$build/sample/sample.hmi"
# Written once: edits saved in the workbench stay.
if [ ! -f "$sample" ]; then
  mkdir -p "$(dirname "$sample")"
  "$build/rididod/make_sample_project" "$sample"
fi
if [ -n "${DISPLAY:-}" ]; then
  set +e
  "$program" --project "$sample" "$@"
  code=$?
  set -e
  # A start handed to the window of this build already running says so on standard error; an
  # installed Rididod is another program and never takes this build's project.
  case $code in
    0) ;;
    1) echo "The workbench window could not open (exit code 1): see the reason above." ;;
    68) echo "The Rididod of this build is already running and refused to open the sample project (exit code 68): use its window, or close it and run ./run.sh again." ;;
    69) echo "The Rididod of this build is already running but did not answer the hand-over (exit code 69): switch to its window, or close it and run ./run.sh again." ;;
    *) echo "Rididod ended with exit code $code." ;;
  esac
  exit $code
fi
echo "No display (DISPLAY is not set): the workbench window cannot open here."
echo "Checking the sample project headless instead: $sample"
set +e
"$program" --validate-project --project "$sample"
code=$?
set -e
case $code in
  0) echo "Project check passed (exit code 0)." ;;
  65) echo "Project check: no project given (exit code 65)." ;;
  66) echo "Project check: the project cannot be opened (exit code 66)." ;;
  67) echo "Project check: the pre-run check found errors (exit code 67)." ;;
  *) echo "Project check ended with exit code $code." ;;
esac
exit $code
