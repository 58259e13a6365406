#!/usr/bin/env bash
# Runs workflow/Snakefile on a one-node Slurm cluster that this script starts on localhost
# (munged with a key made here, slurmctld and slurmd with a generated slurm.conf, no cgroups),
# every job submitted with sbatch through the shipped profile, and compares the merged output
# with one drav run, byte for byte. Stops the daemons and removes their files at the end.
# Exits 77 (skipped) where Slurm, munge or snakemake is missing or the daemons cannot run.
#   slurm_test.sh DRAV SOURCE_DIR
set -euo pipefail
drav=$(realpath "$1")
src=$(realpath "$2")
skip() {  # where the test must run (DRAV_REQUIRE_READERS: CI installs everything), a failure
  if [ -n "${DRAV_REQUIRE_READERS:-}" ]; then
    echo "FAIL: $*"
    exit 1
  fi
  echo "skipped: $*"
  exit 77
}
PATH=$PATH:/usr/sbin:/sbin  # the daemons
for tool in snakemake munged slurmctld slurmd sbatch squeue scontrol sinfo; do
  command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/install-deps.sh test installs slurm-wlm and munge)"
done
[ "$(id -u)" -eq 0 ] || skip "slurmd runs jobs as their user only as root"

work=$(mktemp -d)
pids=()
stop() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  done
  rm -rf "$work"
}
trap stop EXIT
trap 'exit 1' INT TERM HUP
cd "$work"
mkdir -p munge state spool log run
chmod 700 munge
head -c 1024 /dev/urandom > munge/munge.key
chmod 400 munge/munge.key

# Two free TCP ports for the daemons.
read -r ctld_port node_port < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*(x.getsockname()[1] for x in s))')
host=$(hostname -s)
cat > slurm.conf <<EOF
ClusterName=dravtest
SlurmctldHost=$host(127.0.0.1)
SlurmctldPort=$ctld_port
SlurmdPort=$node_port
AuthType=auth/munge
CredType=cred/munge
AuthInfo=socket=$work/munge/socket
SlurmUser=root
SlurmdUser=root
StateSaveLocation=$work/state
SlurmdSpoolDir=$work/spool
SlurmctldPidFile=$work/run/slurmctld.pid
SlurmdPidFile=$work/run/slurmd.pid
SlurmctldLogFile=$work/log/slurmctld.log
SlurmdLogFile=$work/log/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core_Memory
SchedulerType=sched/backfill
SlurmdParameters=config_overrides
ReturnToService=2
MpiDefault=none
MinJobAge=600
NodeName=dravnode NodeAddr=127.0.0.1 NodeHostname=$host CPUs=4 RealMemory=4000 State=UNKNOWN
PartitionName=dravq Nodes=dravnode Default=YES MaxTime=INFINITE State=UP
EOF
export SLURM_CONF=$work/slurm.conf
export USER=${USER:-$(id -un)}  # Snakemake's Slurm executor reads it

munged --force --foreground --key-file="$work/munge/munge.key" --socket="$work/munge/socket" \
  --pid-file="$work/run/munged.pid" --seed-file="$work/munge/seed" \
  --log-file="$work/log/munged.log" 2>> log/munged.log &
pids+=($!)
for _ in $(seq 50); do [ -S munge/socket ] && break; sleep 0.1; done
[ -S munge/socket ] || skip "munged does not start here: $(tail -3 log/munged.log)"
slurmctld -D -i > log/slurmctld.out 2>&1 &
pids+=($!)
slurmd -D -N dravnode > log/slurmd.out 2>&1 &
pids+=($!)
up=0
for _ in $(seq 100); do
  if sinfo -h -n dravnode -o %t 2>/dev/null | grep -qx idle; then up=1; break; fi
  sleep 0.2
done
[ "$up" -eq 1 ] || skip "the Slurm daemons do not start here: $(tail -3 log/slurmctld.log log/slurmd.log 2>&1)"

# The bundled pair cut into records of 30 and 25 lines: 12 shard pairs.
awk 'NR > 1' "$src/examples/dwv.fa" | awk 'NR % 30 == 1 { n++; print ">dwv" n } { print }' > first.fa
awk 'NR > 1' "$src/examples/vdv1.fa" | awk 'NR % 25 == 1 { n++; print ">vdv" n } { print }' > second.fa
"$drav" -d 3 first.fa second.fa > single.out 2> /dev/null

status=0
start=$(date +%s)
timeout 300 snakemake -s "$src/workflow/Snakefile" --profile "$src/workflow/profiles/slurm" \
  --latency-wait 5 \
  --config first=first.fa second=second.fa shard_size=4000 second_letters_per_job=9000 \
  drav="$drav" outdir=out output=out/merged.out options="-d 3" > snakemake.log 2>&1 || status=$?
jobs=$(grep -c "has been submitted with SLURM jobid" snakemake.log || true)
if [ "$status" -ne 0 ]; then
  echo "FAIL: the workflow failed on Slurm"
  tail -n 30 snakemake.log
  tail -n 20 log/slurmd.log .snakemake/slurm_logs/*/*.log
  exit 1
fi
if ! cmp out/merged.out single.out; then
  echo "FAIL: the merged output differs from one run"
  exit 1
fi
# Every job but the target went through Slurm (stats, 2 splits, 8 pair jobs, merge), the pair
# jobs with the threads of the config as CPUs and their memory from the shard sizes.
pair_jobs=$(scontrol show job -o | grep -c "JobName=snakejob_pair_.*NumCPUs=2 .*mem=5[0-9][0-9]M" || true)
if [ "$jobs" -ne 12 ] || [ "$pair_jobs" -ne 8 ]; then
  echo "FAIL: $jobs jobs submitted to Slurm, $pair_jobs pair jobs with 2 CPUs and their memory"
  scontrol show job -o | grep snakejob_pair | head -2
  exit 1
fi
echo "ok   slurm: $jobs jobs submitted with sbatch in $(($(date +%s) - start)) s, merged output identical"
