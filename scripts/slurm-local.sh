#!/usr/bin/env bash
# A private single-node Slurm cluster on this machine (node "localhost", partition "debug"),
# for trying and testing the sweep recipes: its own configuration, ports, MUNGE socket, state
# and logs, all under one folder, so that it neither reads nor changes a Slurm or MUNGE set up
# on the machine. Needs root and Debian's packages: apt-get install -y slurm-wlm munge
#
#   slurm-local.sh up      start munged, slurmctld and slurmd (nothing to do when they run)
#   slurm-local.sh down    cancel this cluster's jobs, stop the daemons this script started
#   slurm-local.sh status  print what runs, with its pids
#   slurm-local.sh env     print the line that points sbatch, squeue, scancel here:
#                          eval "$(scripts/slurm-local.sh env)"
#
# TAVORA_SLURM_DIR: the folder (default /var/tmp/tavora-slurm); TAVORA_SLURM_PORT: slurmctld's
# port, slurmd takes the next one (default 6917). The pids of the daemons started are recorded
# in $TAVORA_SLURM_DIR/pids and `down` stops only those. No accounting database: finished jobs
# stay in `squeue -t all` and `scontrol show job` for MinJobAge (1 h).
# Quiet on success; on failure one line on stderr (with the log's tail) and exit status 1.
set -u
dir=${TAVORA_SLURM_DIR:-/var/tmp/tavora-slurm}
port=${TAVORA_SLURM_PORT:-6917}
conf=$dir/slurm.conf
socket=$dir/munge/munge.socket

die() { echo "slurm-local: $*" >&2; exit 1; }

# The pid recorded for daemon $1 when that process still runs the program.
alive() {
  local f=$dir/pids/$1 pid exe
  [ -f "$f" ] || return 1
  pid=$(cat "$f")
  [ -n "$pid" ] && [ -d "/proc/$pid" ] || return 1
  exe=$(readlink "/proc/$pid/exe" 2>/dev/null) || return 1
  case "$exe" in */"$1" | */"$1"-wlm) echo "$pid" ;; *) return 1 ;; esac
}

wanted_conf() {
  local cpus mem
  cpus=$(nproc --all)
  mem=$(awk '/MemTotal/ { printf "%d", $2 / 1024 * 0.85 }' /proc/meminfo)
  cat <<END
ClusterName=tavora
SlurmctldHost=localhost
SlurmctldPort=$port
SlurmdPort=$((port + 1))
SlurmUser=root
AuthType=auth/munge
AuthInfo=socket=$socket
CredType=cred/munge
StateSaveLocation=$dir/ctld
SlurmdSpoolDir=$dir/d
SlurmctldPidFile=$dir/run/slurmctld.pid
SlurmdPidFile=$dir/run/slurmd.pid
SlurmctldLogFile=$dir/log/slurmctld.log
SlurmdLogFile=$dir/log/slurmd.log
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
ProctrackType=proctrack/linuxproc
TaskPlugin=task/affinity
AccountingStorageType=accounting_storage/none
JobAcctGatherType=jobacct_gather/none
MinJobAge=3600
KillWait=10
MaxArraySize=1001
NodeName=localhost CPUs=$cpus RealMemory=$mem State=UNKNOWN
PartitionName=debug Nodes=localhost Default=YES MaxTime=INFINITE State=UP
END
}

stop_one() {  # daemon name
  local pid
  pid=$(alive "$1") || { rm -f "$dir/pids/$1"; return 0; }
  kill -TERM "$pid" 2>/dev/null
  for _ in $(seq 50); do [ -d "/proc/$pid" ] || break; sleep 0.2; done
  if [ -d "/proc/$pid" ]; then kill -KILL "$pid" 2>/dev/null; sleep 0.2; fi
  rm -f "$dir/pids/$1"
}

down() {
  [ -d "$dir/pids" ] || return 0
  export SLURM_CONF=$conf
  if alive slurmctld >/dev/null; then
    local jobs
    jobs=$(squeue -h -o %A 2>/dev/null | sort -u)
    if [ -n "$jobs" ]; then
      # shellcheck disable=SC2086 # one job id a word
      scancel $jobs 2>/dev/null
      for _ in $(seq 75); do [ -z "$(squeue -h -t running,completing 2>/dev/null)" ] && break; sleep 0.2; done
    fi
  fi
  stop_one slurmd
  stop_one slurmctld
  stop_one munged
}

status() {
  local d pid
  for d in munged slurmctld slurmd; do
    if pid=$(alive $d); then echo "$d: running, pid $pid"; else echo "$d: not started here"; fi
  done
  alive slurmctld >/dev/null && SLURM_CONF=$conf sinfo
  return 0
}

start_munged() {
  alive munged >/dev/null && return 0
  [ -s /etc/munge/munge.key ] || die "no /etc/munge/munge.key (apt-get install munge)"
  install -d -o munge -g munge -m 0755 "$dir/munge"
  rm -f "$socket" "$socket.lock" "$dir/munge/munged.pid"
  runuser -u munge -- /usr/sbin/munged --socket="$socket" --pid-file="$dir/munge/munged.pid" \
    --log-file="$dir/munge/munged.log" --seed-file="$dir/munge/munged.seed" ||
    die "munged did not start: $(tail -n 2 "$dir/munge/munged.log" 2>/dev/null)"
  for _ in $(seq 50); do [ -s "$dir/munge/munged.pid" ] && break; sleep 0.1; done
  cat "$dir/munge/munged.pid" >"$dir/pids/munged"
  for _ in $(seq 50); do munge -S "$socket" -n 2>/dev/null | unmunge -S "$socket" >/dev/null 2>&1 && return 0; sleep 0.1; done
  die "munged runs but does not answer on $socket"
}

start_daemon() {  # name, pid file, command...
  local name=$1 pidfile=$2
  shift 2
  alive "$name" >/dev/null && return 0
  rm -f "$pidfile"
  "$@" >>"$dir/log/$name.start.log" 2>&1 || die "$name did not start: $(tail -n 3 "$dir/log/$name.log" 2>/dev/null)"
  for _ in $(seq 50); do [ -s "$pidfile" ] && break; sleep 0.1; done
  [ -s "$pidfile" ] || die "$name wrote no pid file: $(tail -n 3 "$dir/log/$name.log" 2>/dev/null)"
  cat "$pidfile" >"$dir/pids/$name"
}

up() {
  [ "$(id -u)" = 0 ] || die "needs root"
  { command -v slurmctld && command -v slurmd && command -v sbatch && [ -x /usr/sbin/munged ]; } >/dev/null ||
    die "Slurm or MUNGE missing: apt-get install -y slurm-wlm munge"
  mkdir -p "$dir"/{ctld,d,run,log,pids}
  local want
  want=$(wanted_conf)
  if [ "$(cat "$conf" 2>/dev/null)" != "$want" ]; then
    down
    printf '%s\n' "$want" >"$conf"
  fi
  export SLURM_CONF=$conf
  start_munged
  # -c: a fresh start forgets the jobs of an earlier cluster; -i: ignores unreadable state
  alive slurmctld >/dev/null || start_daemon slurmctld "$dir/run/slurmctld.pid" slurmctld -f "$conf" -c -i
  start_daemon slurmd "$dir/run/slurmd.pid" slurmd -f "$conf" -N localhost
  local state=
  for _ in $(seq 100); do
    state=$(sinfo -h -n localhost -o %T 2>/dev/null)
    case "$state" in idle | mixed | allocated | completing) return 0 ;; esac
    sleep 0.2
  done
  die "node localhost is '${state:-unreachable}' after 20 s: $(tail -n 3 "$dir/log/slurmctld.log" 2>/dev/null)"
}

case "${1:-}" in
  up) up ;;
  down) down ;;
  status) status ;;
  env) printf 'export SLURM_CONF=%q\n' "$conf" ;;
  *) echo "usage: $0 up|down|status|env" >&2; exit 2 ;;
esac
